/*
 * Turns interleaved chunks into whole messages, one per successful call to read. The loop
 * alternates between a header, parsed by readHeader, and one chunk of data, counted down in
 * _remainingInChunk and appended to the payload of _currentStream. This state survives between
 * calls, so chunk data may be cut anywhere, and the per-stream part outlives each message because
 * later headers inherit from it. completeMessage hands the message over and applies Set Chunk Size
 * and Abort before another header is read.
 */
#include "ChunkReader.h"

#include "ChunkHeader.h"
#include "WireBytes.h"

// Limits and the timestamp mode are kept, since they are settings and not connection state.
void ChunkReader::reset()
{
    _streams.clear();
    _chunkSize = DEFAULT_CHUNK_SIZE;
    _currentStream = 0;
    _remainingInChunk = 0;
    _pendingBytes = 0;
}

ParseResult ChunkReader::read(QByteArrayView input, RtmpMessage& message)
{
    qsizetype pos = 0;
    for (;;) {
        if (_remainingInChunk > 0) {
            StreamState& state = _streams[_currentStream];
            const qsizetype take = qMin(_remainingInChunk, input.size() - pos);
            if (take == 0)
                return ParseResult::incomplete(pos);
            state.payload.append(input.data() + pos, take);
            pos += take;
            _remainingInChunk -= take;
            if (_remainingInChunk > 0)
                return ParseResult::incomplete(pos);
            // The chunk is finished but the message is not, so the next bytes are a header,
            // possibly for another chunk stream. With chunk size 128, a 300-byte message arrives
            // as 128, 128 and 44 bytes.
            if (state.payload.size() < qsizetype(state.length))
                continue;
            QString error;
            if (completeMessage(state, message, error) == ParseStatus::Bad)
                return ParseResult::bad(pos, error);
            return ParseResult::ok(pos);
        }
        if (pos == input.size())
            return ParseResult::incomplete(pos);
        const ParseResult header = readHeader(input, pos);
        if (header.status != ParseStatus::Ok)
            return {header.status, pos, header.error};
        pos += header.consumed;
        StreamState& state = _streams[_currentStream];
        if (state.length == 0) {
            // An empty message has no data chunk.
            QString error;
            if (completeMessage(state, message, error) == ParseStatus::Bad)
                return ParseResult::bad(pos, error);
            return ParseResult::ok(pos);
        }
    }
}

// Reads one chunk header at pos and prepares the chunk's data; consumed is the header size.
ParseResult ChunkReader::readHeader(QByteArrayView input, qsizetype pos)
{
    const QByteArrayView in = input.sliced(pos);
    quint8 format = 0;
    quint32 csid = 0;
    const ParseResult basic = ChunkHeader::readBasic(in, format, csid);
    if (basic.status != ParseStatus::Ok)
        return basic;

    auto found = _streams.find(csid);
    const bool known = found != _streams.end();
    // Formats 2 and 3 inherit length and type, so an earlier header on the same stream must have
    // supplied them.
    if (!known && format >= 2)
        return ParseResult::bad(
            0,
            QStringLiteral("chunk stream %1 starts with a format %2 header").arg(csid).arg(format));
    if (!known && _streams.size() >= _limits.maxChunkStreams)
        return ParseResult::bad(
            0, QStringLiteral("more than %1 chunk streams").arg(_limits.maxChunkStreams));
    const bool wasExtended = known && found->extended;
    const bool receiving = known && found->receiving;
    // In Always mode, or when no message is under way, a format 3 header has the field whenever
    // the last format 0, 1 or 2 header had it. Only continuation chunks in Detect mode are checked
    // by value.
    const bool strict = _mode == ExtendedTimestampMode::Always || !receiving;

    ChunkHeader header;
    ParseResult rest =
        ChunkHeader::readMessage(in.sliced(basic.consumed), format, wasExtended && strict, header);
    if (rest.status != ParseStatus::Ok)
        return {rest.status, 0, rest.error};
    qsizetype size = basic.consumed + rest.consumed;
    if (format == 3 && wasExtended && !strict) {
        if (in.size() < size + 4)
            return ParseResult::incomplete(0);
        // On a match the 4 bytes count as header; otherwise they are left in place and read as
        // message data.
        if (WireBytes::u32(in, size) == found->extendedValue)
            size += 4;
    }
    // Refusing this also keeps length fixed while a message is being received, so the amount later
    // taken off _pendingBytes equals the amount added.
    if (format <= 2 && receiving)
        return ParseResult::bad(0, QStringLiteral("format %1 header inside a message on chunk "
                                                  "stream %2")
                                       .arg(format)
                                       .arg(csid));

    // Nothing has been stored up to here, so an incomplete header can be parsed again from its
    // first byte without adding a delta twice.
    StreamState& state = known ? *found : _streams[csid];
    _currentStream = csid;
    if (format <= 2) {
        state.extended = header.extended;
        state.extendedValue = header.timestamp;
    }
    switch (format) {
    case 0:
        state.timestamp = header.timestamp;
        // A format 3 header that starts the next message adds this value, so right after format 0
        // the absolute time serves as the delta: 1000 is followed by 2000.
        state.delta = header.timestamp;
        state.length = header.length;
        state.typeId = header.typeId;
        state.streamId = header.streamId;
        break;
    case 1:
        state.delta = header.timestamp;
        state.timestamp += state.delta;
        state.length = header.length;
        state.typeId = header.typeId;
        break;
    case 2:
        state.delta = header.timestamp;
        state.timestamp += state.delta;
        break;
    default:
        // Only a format 3 header that starts a message adds the delta; otherwise the time would
        // advance once per continuation chunk.
        if (!receiving)
            state.timestamp += state.delta;
        break;
    }

    if (!state.receiving) {
        if (state.length > _limits.maxMessageSize)
            return ParseResult::bad(0, QStringLiteral("message of %1 bytes exceeds the limit of %2")
                                           .arg(state.length)
                                           .arg(_limits.maxMessageSize));
        if (_pendingBytes + state.length > _limits.maxPendingBytes)
            return ParseResult::bad(0, QStringLiteral("more than %1 bytes of unfinished messages")
                                           .arg(_limits.maxPendingBytes));
        state.receiving = true;
        state.payload.clear();
        _pendingBytes += state.length;
    }
    _remainingInChunk = qMin<qsizetype>(_chunkSize, state.length - state.payload.size());
    return ParseResult::ok(size);
}

ParseStatus ChunkReader::completeMessage(StreamState& state, RtmpMessage& message, QString& error)
{
    message.typeId = state.typeId;
    message.streamId = state.streamId;
    message.timestamp = state.timestamp;
    message.body = std::move(state.payload);
    state.payload = QByteArray();
    state.receiving = false;
    _pendingBytes -= state.length;

    if (message.typeId == RtmpMessage::SetChunkSize || message.typeId == RtmpMessage::Abort) {
        if (message.body.size() < 4) {
            error = QStringLiteral("protocol control message %1 of %2 bytes")
                        .arg(message.typeId)
                        .arg(message.body.size());
            return ParseStatus::Bad;
        }
        const quint32 value = WireBytes::u32(message.body, 0);
        if (message.typeId == RtmpMessage::Abort) {
            abortMessage(value);
        } else if ((value & 0x7FFFFFFF) == 0) {
            error = QStringLiteral("chunk size 0");
            return ParseStatus::Bad;
        } else {
            setChunkSize(value & 0x7FFFFFFF);
        }
    }
    return ParseStatus::Ok;
}

// Drops a half-received message but keeps the stream entry, because later headers still build on
// its timestamp, length and type. An unknown or idle stream is ignored: its length is not part of
// _pendingBytes, so subtracting it would spoil the sum.
void ChunkReader::abortMessage(quint32 chunkStreamId)
{
    auto found = _streams.find(chunkStreamId);
    if (found == _streams.end() || !found->receiving)
        return;
    _pendingBytes -= found->length;
    found->receiving = false;
    found->payload = QByteArray();
}
