#pragma once

#include "ParseStatus.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDebug>
#include <QString>

// The header of one chunk: basic header, message header and extended timestamp
// (RTMP specification, section 5.3.1). Fields that the format does not carry are 0.
struct ChunkHeader
{
    static constexpr quint32 MIN_CHUNK_STREAM_ID = 2;
    static constexpr quint32 MAX_CHUNK_STREAM_ID = 65599;
    static constexpr quint32 EXTENDED_TIMESTAMP = 0xFFFFFF;
    static constexpr qsizetype MAX_SIZE = 3 + 11 + 4;

    quint8 format = 0;
    quint32 chunkStreamId = 0;
    // Absolute for format 0, the delta for formats 1 and 2; for format 3 the value of the
    // extended field when it is present.
    quint32 timestamp = 0;
    quint32 length = 0;
    quint8 typeId = 0;
    quint32 streamId = 0;
    // Whether the 4-byte timestamp field follows the message header.
    bool extended = false;

    bool operator==(const ChunkHeader&) const = default;
    QString toString() const;

    // Appends the header. For format 3, `extended` says whether the field is written.
    void write(QByteArray& out) const;

    // Reads a whole header or nothing. extendedOnFormat3: whether the last format 0/1/2 header
    // on that chunk stream used the extended field, which a format 3 header then repeats.
    // The caller looks it up by chunk stream id, so it is asked through a function.
    template <typename ExtendedLookup>
    static ParseResult read(QByteArrayView in, ChunkHeader& out, ExtendedLookup extendedOnFormat3);

    static ParseResult readBasic(QByteArrayView in, quint8& format, quint32& chunkStreamId);
    static ParseResult readMessage(QByteArrayView in, quint8 format, bool extendedOnFormat3,
                                   ChunkHeader& out);
    static qsizetype basicSize(quint32 chunkStreamId);
};

template <typename ExtendedLookup>
ParseResult ChunkHeader::read(QByteArrayView in, ChunkHeader& out, ExtendedLookup extendedOnFormat3)
{
    quint8 format = 0;
    quint32 csid = 0;
    const ParseResult basic = readBasic(in, format, csid);
    if (basic.status != ParseStatus::Ok)
        return basic;
    ParseResult rest =
        readMessage(in.sliced(basic.consumed), format, format == 3 && extendedOnFormat3(csid), out);
    if (rest.status != ParseStatus::Ok)
        return {rest.status, 0, rest.error};
    out.format = format;
    out.chunkStreamId = csid;
    return ParseResult::ok(basic.consumed + rest.consumed);
}

inline QDebug operator<<(QDebug debug, const ChunkHeader& header)
{
    QDebugStateSaver saver(debug);
    debug.noquote() << header.toString();
    return debug;
}
