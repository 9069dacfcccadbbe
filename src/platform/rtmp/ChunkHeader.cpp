/*
 * Converts chunk headers between bytes and fields. The order on the wire is basic header, message
 * header, then the optional 4-byte timestamp, and each higher format drops more fields. Reading is
 * split in two because the chunk stream id from readBasic is needed to decide what readMessage is
 * told about the extended field of a format 3 header. Both readers report incomplete with nothing
 * consumed, so a retry starts from the same byte.
 */
#include "ChunkHeader.h"

#include "WireBytes.h"

QString ChunkHeader::toString() const
{
    return QStringLiteral("ChunkHeader(fmt %1, csid %2, time %3, length %4, type %5, stream %6%7)")
        .arg(format)
        .arg(chunkStreamId)
        .arg(timestamp)
        .arg(length)
        .arg(typeId)
        .arg(streamId)
        .arg(extended ? QStringLiteral(", extended") : QString());
}

qsizetype ChunkHeader::basicSize(quint32 chunkStreamId)
{
    if (chunkStreamId < 64)
        return 1;
    return chunkStreamId < 320 ? 2 : 3;
}

void ChunkHeader::write(QByteArray& out) const
{
    const quint32 fmtBits = quint32(format & 3) << 6;
    if (chunkStreamId < 64) {
        WireBytes::appendU8(out, fmtBits | chunkStreamId);
    } else if (chunkStreamId < 320) {
        WireBytes::appendU8(out, fmtBits);
        WireBytes::appendU8(out, chunkStreamId - 64);
    } else {
        // The id is stored minus 64, low byte first: 1000 gives 936, written as 0xA8 0x03, and
        // readBasic gets back 64 + 168 + 256 * 3 = 1000.
        const quint32 id = chunkStreamId - 64;
        WireBytes::appendU8(out, fmtBits | 1);
        WireBytes::appendU8(out, id);
        WireBytes::appendU8(out, id >> 8);
    }
    if (format <= 2)
        WireBytes::appendU24(out, extended ? EXTENDED_TIMESTAMP : timestamp);
    if (format <= 1) {
        WireBytes::appendU24(out, length);
        WireBytes::appendU8(out, typeId);
    }
    if (format == 0)
        WireBytes::appendU32le(out, streamId);
    if (extended)
        WireBytes::appendU32(out, timestamp);
}

ParseResult ChunkHeader::readBasic(QByteArrayView in, quint8& format, quint32& chunkStreamId)
{
    if (in.isEmpty())
        return ParseResult::incomplete(0);
    const quint8 first = WireBytes::u8(in, 0);
    format = first >> 6;
    const quint8 low = first & 0x3F;
    // The values 0 and 1 mark the 2-byte and 3-byte forms, so they can't be ids themselves.
    if (low >= 2) {
        chunkStreamId = low;
        return ParseResult::ok(1);
    }
    const qsizetype size = low == 0 ? 2 : 3;
    if (in.size() < size)
        return ParseResult::incomplete(0);
    chunkStreamId = 64 + WireBytes::u8(in, 1);
    if (size == 3)
        chunkStreamId += 256 * quint32(WireBytes::u8(in, 2));
    return ParseResult::ok(size);
}

ParseResult ChunkHeader::readMessage(QByteArrayView in, quint8 format, bool extendedOnFormat3,
                                     ChunkHeader& out)
{
    static constexpr qsizetype SIZES[] = {11, 7, 3, 0};
    const qsizetype size = SIZES[format & 3];
    if (in.size() < size)
        return ParseResult::incomplete(0);
    // Clears what the format does not carry. format and chunkStreamId also stay 0 here; the caller
    // fills them in.
    out = ChunkHeader{};
    quint32 field = 0;
    if (format <= 2)
        field = WireBytes::u24(in, 0);
    if (format <= 1) {
        out.length = WireBytes::u24(in, 3);
        out.typeId = WireBytes::u8(in, 6);
    }
    if (format == 0)
        out.streamId = WireBytes::u32le(in, 7);
    out.extended = format <= 2 ? field == EXTENDED_TIMESTAMP : extendedOnFormat3;
    if (!out.extended) {
        out.timestamp = field;
        return ParseResult::ok(size);
    }
    // The field follows the message header, so a format 0 header takes 11 + 4 = 15 bytes. out is
    // already overwritten when this reports incomplete.
    if (in.size() < size + 4)
        return ParseResult::incomplete(0);
    out.timestamp = WireBytes::u32(in, size);
    return ParseResult::ok(size + 4);
}
