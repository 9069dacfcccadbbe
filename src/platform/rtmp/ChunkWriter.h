#pragma once

#include "RtmpMessage.h"

#include <QByteArray>
#include <QHash>

// Splits messages into chunks for one direction of a connection, with the shortest header that
// the previous message on the same chunk stream allows (RTMP specification, section 5.3).
// Extended timestamps are repeated in every format 3 chunk, as the 2012 edition says.
class ChunkWriter
{
public:
    static constexpr quint32 DEFAULT_CHUNK_SIZE = 128;
    static constexpr quint32 MAX_MESSAGE_SIZE = 0xFFFFFF;

    // Applies to the messages written after it; send Set Chunk Size to the peer first.
    void setChunkSize(quint32 size);
    quint32 chunkSize() const { return _chunkSize; }

    // False (and nothing written) for a body above 16 MiB or a chunk stream id out of range.
    bool write(const RtmpMessage& message, quint32 chunkStreamId, QByteArray& out);
    void reset();

private:
    struct StreamState
    {
        quint32 timestamp = 0;
        quint32 delta = 0;
        quint32 length = 0;
        quint32 streamId = 0;
        quint8 typeId = 0;
        // Whether delta came from a format 1 or 2 header, so a format 3 header may repeat it.
        bool deltaWritten = false;
        bool extended = false;
    };

    quint32 _chunkSize = DEFAULT_CHUNK_SIZE;
    QHash<quint32, StreamState> _streams;
};
