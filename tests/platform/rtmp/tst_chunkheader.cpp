/*
 * Checks the byte layout of RTMP chunk headers in both directions: a header is written and
 * compared with literal hex, then the same bytes are read back. One pair of slots covers the basic
 * header with its one, two and three-byte chunk stream ids, the other the whole header with its
 * timestamp rules. Both also feed every shorter prefix of the bytes, which must report Incomplete.
 */
#include "platform/rtmp/ChunkHeader.h"

#include <QTest>

Q_DECLARE_METATYPE(ChunkHeader)

namespace {

// Fields that the format does not carry are set to 0, since reading could not recover them and the
// comparison with the written header would fail: format 2 with length 64 yields length 0. Format 3
// alone cannot tell whether the extended field is present, so extended stays false and a caller
// that wants it sets it afterwards.
ChunkHeader header(quint8 format, quint32 csid, quint32 timestamp = 0, quint32 length = 0,
                   quint8 type = 0, quint32 stream = 0)
{
    ChunkHeader h;
    h.format = format;
    h.chunkStreamId = csid;
    h.timestamp = timestamp;
    h.length = format <= 1 ? length : 0;
    h.typeId = format <= 1 ? type : 0;
    h.streamId = format == 0 ? stream : 0;
    h.extended = format <= 2 ? timestamp >= ChunkHeader::EXTENDED_TIMESTAMP : false;
    return h;
}

} // namespace

class TestChunkHeader : public QObject
{
    Q_OBJECT
private slots:
    void basicHeaderForms_data()
    {
        QTest::addColumn<quint8>("format");
        QTest::addColumn<quint32>("csid");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("csid 2, one byte") << quint8(0) << 2u << QByteArray::fromHex("02");
        QTest::newRow("csid 3 fmt 0") << quint8(0) << 3u << QByteArray::fromHex("03");
        QTest::newRow("csid 3 fmt 3") << quint8(3) << 3u << QByteArray::fromHex("c3");
        QTest::newRow("csid 63, last one-byte") << quint8(1) << 63u << QByteArray::fromHex("7f");
        // From 64 on, the low six bits hold 0 and the next byte holds csid - 64, so 319 gives 255,
        // or ff.
        QTest::newRow("csid 64, first two-byte") << quint8(0) << 64u << QByteArray::fromHex("0000");
        QTest::newRow("csid 319, last two-byte")
            << quint8(2) << 319u << QByteArray::fromHex("80ff");
        QTest::newRow("csid 320, first three-byte")
            << quint8(0) << 320u << QByteArray::fromHex("010001");
        // Three-byte ids store csid - 64 with the low byte first: 575 - 64 = 511 = 0x01ff gives ff
        // 01, and format 3 in the top two bits turns the leading 01 into c1.
        QTest::newRow("csid 575, low byte full")
            << quint8(3) << 575u << QByteArray::fromHex("c1ff01");
        QTest::newRow("csid 65599, last") << quint8(0) << 65599u << QByteArray::fromHex("01ffff");
    }
    void basicHeaderForms()
    {
        QFETCH(quint8, format);
        QFETCH(quint32, csid);
        QFETCH(QByteArray, bytes);
        const ChunkHeader h = header(format, csid);
        QByteArray out;
        h.write(out);
        // Message header bytes for formats 0 to 3; the timestamp is 0 here, so no extended field
        // adds to them.
        const qsizetype messageSize = QList<qsizetype>{11, 7, 3, 0}[format];
        QCOMPARE(out.left(bytes.size()).toHex(), bytes.toHex());
        QCOMPARE(out.size(), bytes.size() + messageSize);
        QCOMPARE(ChunkHeader::basicSize(csid), bytes.size());

        quint8 readFormat = 0;
        quint32 readCsid = 0;
        for (qsizetype cut = 0; cut < bytes.size(); ++cut)
            QCOMPARE(ChunkHeader::readBasic(bytes.left(cut), readFormat, readCsid).status,
                     ParseStatus::Incomplete);
        const ParseResult result = ChunkHeader::readBasic(bytes, readFormat, readCsid);
        QCOMPARE(result.status, ParseStatus::Ok);
        QCOMPARE(result.consumed, bytes.size());
        QCOMPARE(readFormat, format);
        QCOMPARE(readCsid, csid);
    }

    // Every message header format, with the timestamp field below, at and above the
    // extended threshold; format 3 repeats the extended field when the stream's last header had it.
    void messageHeaders_data()
    {
        QTest::addColumn<ChunkHeader>("header");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("fmt 0, 300-byte command")
            << header(0, 3, 0, 300, 20, 0) << QByteArray::fromHex("0300000000012c1400000000");
        QTest::newRow("fmt 0, stream 1 little-endian")
            << header(0, 3, 0, 300, 20, 1) << QByteArray::fromHex("0300000000012c1401000000");
        QTest::newRow("fmt 0, time 0xfffffe")
            << header(0, 4, 0xFFFFFE, 200, 8, 1) << QByteArray::fromHex("04fffffe0000c80801000000");
        // 0xffffff in the three-byte field is the marker for an extended timestamp, so this exact
        // value has to use the extended field too.
        QTest::newRow("fmt 0, time 0xffffff extended")
            << header(0, 4, 0xFFFFFF, 200, 8, 1)
            << QByteArray::fromHex("04ffffff0000c8080100000000ffffff");
        QTest::newRow("fmt 0, time 0x01000000 extended")
            << header(0, 4, 0x01000000, 200, 8, 1)
            << QByteArray::fromHex("04ffffff0000c8080100000001000000");
        QTest::newRow("fmt 1, delta 20")
            << header(1, 4, 20, 64, 8) << QByteArray::fromHex("4400001400004008");
        QTest::newRow("fmt 1, delta extended")
            << header(1, 4, 0x12345678, 64, 8) << QByteArray::fromHex("44ffffff0000400812345678");
        QTest::newRow("fmt 2, delta 0x7fff")
            << header(2, 5, 0x7FFF, 0, 0) << QByteArray::fromHex("85007fff");
        QTest::newRow("fmt 2, delta extended")
            << header(2, 5, 0xFFFFFFFF, 0, 0) << QByteArray::fromHex("85ffffffffffffff");
        QTest::newRow("fmt 3") << header(3, 6) << QByteArray::fromHex("c6");
        ChunkHeader extended3 = header(3, 4, 0x01000000);
        extended3.extended = true;
        QTest::newRow("fmt 3 after an extended header")
            << extended3 << QByteArray::fromHex("c401000000");
        // 400 - 64 = 336 = 0x0150, stored as 50 01 after the leading 01.
        QTest::newRow("fmt 0 on a three-byte csid")
            << header(0, 400, 1, 2, 9, 7) << QByteArray::fromHex("0150010000010000020907000000");
    }
    void messageHeaders()
    {
        QFETCH(ChunkHeader, header);
        QFETCH(QByteArray, bytes);
        QByteArray out;
        header.write(out);
        QCOMPARE(out.toHex(), bytes.toHex());

        // A format 3 header does not say whether an extended field follows, so read asks this
        // callback, which plays the part of the chunk stream's remembered state.
        const auto extendedOn3 = [&](quint32) { return header.extended; };
        ChunkHeader read;
        for (qsizetype cut = 0; cut < bytes.size(); ++cut) {
            const ParseResult partial = ChunkHeader::read(bytes.left(cut), read, extendedOn3);
            QCOMPARE(partial.status, ParseStatus::Incomplete);
            // Nothing is consumed on a partial header, so the caller can retry from the same start
            // once more bytes arrive.
            QCOMPARE(partial.consumed, 0);
        }
        // The extra bytes check that reading stops at the end of the header and leaves what
        // follows alone.
        const ParseResult result = ChunkHeader::read(bytes + "tail", read, extendedOn3);
        QCOMPARE(result.status, ParseStatus::Ok);
        QCOMPARE(result.consumed, bytes.size());
        QCOMPARE(read, header);
    }
};

QTEST_GUILESS_MAIN(TestChunkHeader)
#include "tst_chunkheader.moc"
