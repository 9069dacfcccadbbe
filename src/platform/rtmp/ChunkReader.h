#pragma once

#include "ParseStatus.h"
#include "RtmpMessage.h"

#include <QByteArrayView>
#include <QHash>

// Reassembles RTMP messages from the chunks of one direction of a connection
// (RTMP specification, section 5.3). It takes whole chunk headers or nothing, and chunk data
// byte by byte, so the caller only keeps the bytes of an unfinished header between calls.
// Set Chunk Size and Abort act inside the reader, before the next chunk is read; both are
// still handed out like every other message.
class ChunkReader
{
public:
    struct Limits
    {
        quint32 maxMessageSize = 2 * 1024 * 1024;
        int maxChunkStreams = 64;
        // Sum of the announced lengths of all messages being received at once.
        qint64 maxPendingBytes = 8 * 1024 * 1024;
    };

    // How a format 3 chunk that continues a message with an extended timestamp is read.
    enum class ExtendedTimestampMode
    {
        // The 4-byte field is always there (RTMP specification, 2012 edition).
        Always,
        // Take the 4 bytes only when they repeat the known value: some older writers leave
        // them out of continuation chunks.
        Detect
    };

    static constexpr quint32 DEFAULT_CHUNK_SIZE = 128;
    static constexpr quint32 MAX_CHUNK_SIZE = 0xFFFFFF;

    ChunkReader() : ChunkReader(Limits{}) {}
    explicit ChunkReader(Limits limits) : _limits(limits) {}

    // Reads until one message is complete (Ok, message set), the input runs out (Incomplete),
    // or the input breaks the protocol or a limit (Bad). consumed is meaningful in all three.
    ParseResult read(QByteArrayView input, RtmpMessage& message);

    quint32 chunkSize() const { return _chunkSize; }
    void setChunkSize(quint32 size) { _chunkSize = qBound<quint32>(1, size, MAX_CHUNK_SIZE); }
    void setExtendedTimestampMode(ExtendedTimestampMode mode) { _mode = mode; }
    void reset();

private:
    struct StreamState
    {
        quint32 timestamp = 0;
        quint32 delta = 0;
        quint32 length = 0;
        quint32 streamId = 0;
        quint8 typeId = 0;
        bool extended = false;
        quint32 extendedValue = 0;
        bool receiving = false;
        QByteArray payload;
    };

    ParseResult readHeader(QByteArrayView input, qsizetype pos);
    ParseStatus completeMessage(StreamState& state, RtmpMessage& message, QString& error);
    void abortMessage(quint32 chunkStreamId);

    Limits _limits;
    ExtendedTimestampMode _mode = ExtendedTimestampMode::Always;
    quint32 _chunkSize = DEFAULT_CHUNK_SIZE;
    QHash<quint32, StreamState> _streams;
    quint32 _currentStream = 0;
    qsizetype _remainingInChunk = 0;
    qint64 _pendingBytes = 0;
};
