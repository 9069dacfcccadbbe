/*
 * Cuts messages into chunks and appends them to the output. write compares each message with what
 * _streams remembers of the previous one on that chunk stream, picks the header format, stores the
 * new state, then emits the pieces with a format 3 header between them. After reset, the next
 * message on a stream starts with format 0 again.
 */
#include "ChunkWriter.h"

#include "ChunkHeader.h"

void ChunkWriter::setChunkSize(quint32 size)
{
    _chunkSize = qBound<quint32>(1, size, 0xFFFFFF);
}

void ChunkWriter::reset()
{
    _streams.clear();
    _chunkSize = DEFAULT_CHUNK_SIZE;
}

bool ChunkWriter::write(const RtmpMessage& message, quint32 chunkStreamId, QByteArray& out)
{
    if (message.body.size() > qsizetype(MAX_MESSAGE_SIZE) ||
        chunkStreamId < ChunkHeader::MIN_CHUNK_STREAM_ID ||
        chunkStreamId > ChunkHeader::MAX_CHUNK_STREAM_ID)
        return false;

    const quint32 length = quint32(message.body.size());
    auto found = _streams.find(chunkStreamId);
    ChunkHeader header;
    header.chunkStreamId = chunkStreamId;
    header.length = length;
    header.typeId = message.typeId;
    header.streamId = message.streamId;

    // Unsigned subtraction survives the 32-bit wrap: from 0xFFFFFFF0 to 0x10 the delta is 32. A
    // negative signed value means time went back, which forces format 0.
    const quint32 delta = found == _streams.end() ? 0 : message.timestamp - found->timestamp;
    if (found == _streams.end() || found->streamId != message.streamId || qint32(delta) < 0) {
        header.format = 0;
        header.timestamp = message.timestamp;
    } else if (found->length != length || found->typeId != message.typeId) {
        header.format = 1;
        header.timestamp = delta;
    } else if (found->deltaWritten && found->delta == delta) {
        // Messages at 1000, 1020 and 1040 with equal length, type and stream get formats 0, 2 and
        // 3. deltaWritten rules out format 3 right after format 0, where ChunkReader would add the
        // absolute time.
        header.format = 3;
        header.timestamp = delta;
    } else {
        header.format = 2;
        header.timestamp = delta;
    }
    header.extended =
        header.format == 3 ? found->extended : header.timestamp >= ChunkHeader::EXTENDED_TIMESTAMP;

    StreamState& state = _streams[chunkStreamId];
    state.timestamp = message.timestamp;
    state.delta = header.timestamp;
    state.length = length;
    state.streamId = message.streamId;
    state.typeId = message.typeId;
    state.deltaWritten = header.format != 0;
    state.extended = header.extended;

    out.reserve(out.size() + qsizetype(length) + ChunkHeader::MAX_SIZE +
                qsizetype(length / _chunkSize) * 8);
    header.write(out);
    ChunkHeader continuation;
    continuation.format = 3;
    continuation.chunkStreamId = chunkStreamId;
    continuation.extended = header.extended;
    continuation.timestamp = header.timestamp;
    qsizetype offset = 0;
    for (;;) {
        const qsizetype take = qMin<qsizetype>(_chunkSize, message.body.size() - offset);
        out.append(message.body.constData() + offset, take);
        offset += take;
        // Tested after the append, so an empty body still gets its one header, and 256 bytes at
        // chunk size 128 end without a spare header.
        if (offset >= message.body.size())
            break;
        continuation.write(out);
    }
    return true;
}
