/*
 * Runs ChunkWriter and ChunkReader against each other and against spliced or hand-made bytes. Test
 * data flows from a list of messages with their chunk stream ids through a writer to bytes, then
 * through a reader that is fed in pieces. Both sides keep state per chunk stream and a current
 * chunk size, so the order of calls matters, and a new writer starts again with full headers.
 * Several tests rely on that to join or cut the output of separate writers.
 */
#include "platform/rtmp/ChunkHeader.h"
#include "platform/rtmp/ChunkReader.h"
#include "platform/rtmp/ChunkWriter.h"
#include "platform/rtmp/ProtocolControl.h"

#include <QTest>

Q_DECLARE_METATYPE(ChunkReader::Limits)

namespace {

// The body repeats every 23 bytes, which does not divide 128: a second chunk starts at 128 % 23 =
// 13, with 'n' rather than 'a', so lost or swapped chunks show when messages are compared.
RtmpMessage message(quint8 type, quint32 stream, quint32 timestamp, qsizetype size, char fill = 'a')
{
    RtmpMessage m;
    m.typeId = type;
    m.streamId = stream;
    m.timestamp = timestamp;
    m.body.resize(size);
    for (qsizetype i = 0; i < size; ++i)
        m.body[i] = char(fill + i % 23);
    return m;
}

struct Sent
{
    RtmpMessage message;
    quint32 csid;
};

// Each call uses a new writer, so the first message on a csid gets a format 0 header: 12 bytes for
// csids up to 63, or 16 with an extended timestamp. Tests that cut the result count on these
// sizes.
QByteArray writeAll(const QList<Sent>& list, quint32 chunkSize = 128)
{
    ChunkWriter writer;
    writer.setChunkSize(chunkSize);
    QByteArray out;
    for (const Sent& s : list) {
        if (!writer.write(s.message, s.csid, out))
            qFatal("write failed");
        // The size changes only after its message is written, because that message still goes out
        // in chunks of the old size; the reader switches at the same point.
        if (s.message.typeId == RtmpMessage::SetChunkSize)
            writer.setChunkSize(*ProtocolControl::readValue(s.message));
    }
    return out;
}

// Feeds the pieces one after the other, keeping what the reader leaves, as a session does.
QList<RtmpMessage> readPieces(ChunkReader& reader, const QList<QByteArray>& pieces,
                              ParseStatus* last = nullptr)
{
    QList<RtmpMessage> got;
    QByteArray pending;
    for (const QByteArray& piece : pieces) {
        pending += piece;
        for (;;) {
            RtmpMessage m;
            const ParseResult r = reader.read(pending, m);
            // This comes before the status checks because an Incomplete result may have consumed
            // bytes too; keeping them would feed them to the reader twice.
            pending.remove(0, r.consumed);
            if (last)
                *last = r.status;
            if (r.status == ParseStatus::Bad)
                return got;
            if (r.status == ParseStatus::Incomplete)
                break;
            got << m;
        }
    }
    return got;
}

QList<RtmpMessage> readAll(const QByteArray& bytes, ParseStatus* last = nullptr)
{
    ChunkReader reader;
    return readPieces(reader, {bytes}, last);
}

QList<RtmpMessage> messagesOf(const QList<Sent>& list)
{
    QList<RtmpMessage> out;
    for (const Sent& s : list)
        out << s.message;
    return out;
}

// The format of each message's header in a stream of single-chunk messages.
QList<int> firstFormats(const QByteArray& bytes, const QList<Sent>& list)
{
    QList<int> formats;
    qsizetype pos = 0;
    for (const Sent& s : list) {
        formats << (quint8(bytes[pos]) >> 6);
        ChunkHeader h;
        // Answering false suits lists with small timestamps; an extended field on a format 3
        // header would put the position off by four bytes.
        const auto r =
            ChunkHeader::read(QByteArrayView(bytes).sliced(pos), h, [](quint32) { return false; });
        pos += r.consumed + s.message.body.size(); // single-chunk messages only
    }
    return formats;
}

} // namespace

class TestChunkStream : public QObject
{
    Q_OBJECT
private slots:
    // The worked examples of the reference document, byte for byte.
    void referenceExamples()
    {
        const RtmpMessage command = message(20, 0, 0, 300);
        QByteArray out = writeAll({{command, 3}});
        QCOMPARE(out.size(), 12 + 128 + 1 + 128 + 1 + 44);
        QCOMPARE(out.left(12).toHex(), QByteArray("0300000000012c1400000000"));
        QCOMPARE(quint8(out[12 + 128]), quint8(0xC3));
        QCOMPARE(quint8(out[12 + 128 + 1 + 128]), quint8(0xC3));
        QCOMPARE(readAll(out), QList<RtmpMessage>{command});

        const RtmpMessage audio = message(8, 1, 0x01000000, 200);
        out = writeAll({{audio, 4}});
        QCOMPARE(out.left(16).toHex(), QByteArray("04ffffff0000c8080100000001000000"));
        // Continuation chunks repeat the four-byte extended timestamp after the c4 byte, so their
        // headers take 5 bytes.
        QCOMPARE(out.mid(16 + 128, 5).toHex(), QByteArray("c401000000"));
        QCOMPARE(out.size(), 16 + 128 + 5 + 72);
        QCOMPARE(readAll(out), QList<RtmpMessage>{audio});
    }

    void roundTrip_data()
    {
        QTest::addColumn<quint32>("chunkSize");
        QTest::addColumn<qsizetype>("length");
        for (quint32 chunk : {1u, 128u, 4096u}) {
            // Lengths sit on and beside multiples of 128, where a message either fills its last
            // chunk or spills into one more.
            for (qsizetype length : {0, 1, 127, 128, 129, 256, 257, 4097}) {
                QTest::addRow("chunk %u, length %lld", chunk, qlonglong(length)) << chunk << length;
            }
        }
    }
    void roundTrip()
    {
        QFETCH(quint32, chunkSize);
        QFETCH(qsizetype, length);
        // The chunk size message leads so that the rest use the row's size. The jump from 1040 to
        // 0x01000000 is a delta of 0xFFFBF0, under the extended threshold although the absolute
        // time is above it.
        const QList<Sent> list = {
            {ProtocolControl::setChunkSize(chunkSize), 2},
            {message(20, 0, 0, length), 3},
            {message(8, 1, 1000, length), 4},
            {message(8, 1, 1020, length), 4}, // fmt 2
            {message(8, 1, 1040, length), 4}, // fmt 3, same delta
            {message(8, 1, 0x01000000, length), 4},
            {message(8, 1, 0x01000020, length), 4},
            {message(8, 2, 5, length), 4}, // another stream, back in time
        };
        QByteArray bytes;
        {
            ChunkWriter writer;
            for (const Sent& s : list) {
                QVERIFY(writer.write(s.message, s.csid, bytes));
                if (s.message.typeId == RtmpMessage::SetChunkSize)
                    writer.setChunkSize(chunkSize);
            }
        }
        ChunkReader reader;
        QCOMPARE(readPieces(reader, {bytes}), messagesOf(list));
        QCOMPARE(reader.chunkSize(), chunkSize);
    }

    // The same stream cut in two at every byte, and fed one byte at a time.
    void inputCutAtEveryByte()
    {
        // Chosen so that cuts fall inside an extended timestamp, its repeats in continuation
        // chunks and a three-byte csid, and around an empty message. The step from 0x00FFFFFF to
        // 0x01000010 is only 0x11, so csid 4 also leaves the extended form again.
        const QList<Sent> list = {
            {message(20, 0, 0, 300), 3},         {ProtocolControl::setChunkSize(200), 2},
            {message(8, 1, 0x00FFFFFF, 450), 4}, {message(8, 1, 0x01000010, 450), 4},
            {message(8, 1, 0x01000020, 450), 4}, {message(18, 1, 0, 0), 5},
            {message(20, 1, 7, 30), 400},
        };
        const QByteArray bytes = writeAll(list);
        const QList<RtmpMessage> expected = messagesOf(list);
        for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
            ChunkReader reader;
            const QList<RtmpMessage> got = readPieces(reader, {bytes.left(cut), bytes.mid(cut)});
            if (got != expected)
                QFAIL(qPrintable(QStringLiteral("cut at %1").arg(cut)));
        }
        QList<QByteArray> bytewise;
        for (char c : bytes)
            bytewise << QByteArray(1, c);
        ChunkReader reader;
        QCOMPARE(readPieces(reader, bytewise), expected);
    }

    void writerPicksShortestHeader()
    {
        // Repeating time 150 after format 0 cannot use format 3, which would add the absolute 150
        // and give 300; a format 2 delta of 0 is needed. Bodies stay under 128 bytes, as
        // firstFormats requires.
        const QList<Sent> list = {
            {message(8, 1, 100, 10), 4}, // first on the csid: 0
            {message(8, 1, 120, 10), 4}, // same length and type: 2
            {message(8, 1, 140, 10), 4}, // same delta: 3
            {message(8, 1, 160, 11), 4}, // new length: 1
            {message(8, 1, 150, 11), 4}, // back in time: 0
            {message(8, 1, 150, 11), 4}, // delta 0 after fmt 0: 2, not 3
            {message(8, 2, 150, 11), 4}, // other stream: 0
        };
        const QByteArray bytes = writeAll(list);
        QCOMPARE(firstFormats(bytes, list), (QList<int>{0, 2, 3, 1, 0, 2, 0}));
        QCOMPARE(readAll(bytes), messagesOf(list));
    }

    // A format 3 chunk that begins a message adds the last delta again; after format 0 the
    // "delta" is the absolute timestamp (RTMP specification 5.3.1.2.4).
    void formatThreeStartsRepeatDelta()
    {
        // Built by hand because the writer avoids format 3 straight after format 0. The times run
        // 100, then 100 + 100 = 200, then format 2 adds 30 for 230, and the last format 3 repeats
        // 30 for 260. The later headers carry no length, so each message takes over the length of
        // 1.
        QByteArray bytes;
        ChunkHeader h;
        h.chunkStreamId = 4;
        h.format = 0;
        h.timestamp = 100;
        h.length = 1;
        h.typeId = 8;
        h.streamId = 1;
        h.write(bytes);
        bytes += 'x';
        ChunkHeader three;
        three.format = 3;
        three.chunkStreamId = 4;
        three.write(bytes);
        bytes += 'y';
        ChunkHeader two;
        two.format = 2;
        two.chunkStreamId = 4;
        two.timestamp = 30;
        two.write(bytes);
        bytes += 'z';
        three.write(bytes);
        bytes += 'w';
        const QList<RtmpMessage> got = readAll(bytes);
        QCOMPARE(got.size(), 4);
        QCOMPARE(got[0].timestamp, 100u);
        QCOMPARE(got[1].timestamp, 200u);
        QCOMPARE(got[2].timestamp, 230u);
        QCOMPARE(got[3].timestamp, 260u);
        QCOMPARE(got[3].body, QByteArray("w"));
    }

    void interleavedChunkStreams()
    {
        // Two messages of 256 bytes on csids 3 and 4, their chunks alternating.
        const RtmpMessage a = message(20, 0, 0, 256, 'a');
        const RtmpMessage b = message(8, 1, 5, 256, 'k');
        const QByteArray wa = writeAll({{a, 3}});
        const QByteArray wb = writeAll({{b, 4}});
        // Both first headers are 12 bytes, so each cut falls on a chunk boundary. Message a is
        // expected first because its last chunk arrives first.
        const QByteArray bytes =
            wa.left(12 + 128) + wb.left(12 + 128) + wa.mid(12 + 128) + wb.mid(12 + 128);
        QCOMPARE(readAll(bytes), (QList<RtmpMessage>{a, b}));
    }

    void abortDropsThePartialMessage()
    {
        const RtmpMessage big = message(8, 1, 0, 300);
        const RtmpMessage next = message(8, 1, 40, 5);
        const QByteArray first = writeAll({{big, 4}}).left(12 + 128);
        QByteArray bytes = first + writeAll({{ProtocolControl::abort(4), 2}});
        // A fresh writer begins with format 0, which is an error inside an unfinished message, so
        // this parses only if the abort has cleared the partial one on csid 4.
        ChunkWriter fresh;
        fresh.write(next, 4, bytes);
        QCOMPARE(readAll(bytes), (QList<RtmpMessage>{ProtocolControl::abort(4), next}));
    }

    void extendedTimestampModes()
    {
        const RtmpMessage audio = message(8, 1, 0x01000000, 200);
        const QByteArray spec = writeAll({{audio, 4}});
        // An older writer that leaves the field out of continuation chunks.
        const QByteArray older = spec.left(16 + 128) + spec.mid(16 + 128, 1) + spec.mid(16 + 133);
        // In the older form body data follows the single byte c4 directly. Detect has to accept
        // this as well as the repeated field, while the default mode expects the four bytes and
        // does not return the message.
        ChunkReader detect;
        detect.setExtendedTimestampMode(ChunkReader::ExtendedTimestampMode::Detect);
        QCOMPARE(readPieces(detect, {older}), QList<RtmpMessage>{audio});
        ChunkReader detectSpec;
        detectSpec.setExtendedTimestampMode(ChunkReader::ExtendedTimestampMode::Detect);
        QCOMPARE(readPieces(detectSpec, {spec}), QList<RtmpMessage>{audio});
        ParseStatus status;
        QVERIFY(readAll(older, &status) != QList<RtmpMessage>{audio});
    }

    void badInput_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<ChunkReader::Limits>("limits");
        ChunkReader::Limits defaults;
        QTest::newRow("fmt 2 opens a chunk stream") << QByteArray::fromHex("85000010") << defaults;
        QTest::newRow("fmt 3 opens a chunk stream") << QByteArray::fromHex("c5") << defaults;

        QByteArray midMessage = writeAll({{message(8, 1, 0, 300), 4}}).left(12 + 128);
        midMessage += writeAll({{message(8, 1, 0, 10), 4}});
        QTest::newRow("fmt 0 inside a message") << midMessage << defaults;

        ChunkReader::Limits small;
        small.maxMessageSize = 1000;
        QTest::newRow("message above the limit")
            << writeAll({{message(8, 1, 0, 1001), 4}}) << small;

        ChunkReader::Limits fewStreams;
        // Csids 3 to 6 make four unfinished streams, one above the limit even without counting
        // csid 2.
        fewStreams.maxChunkStreams = 3;
        // First chunks of 8 bytes, so every message stays unfinished.
        QByteArray many = writeAll({{ProtocolControl::setChunkSize(8), 2}});
        for (quint32 csid = 3; csid < 7; ++csid)
            many += writeAll({{message(8, 1, 0, 200), csid}}, 8).left(20);
        QTest::newRow("too many chunk streams") << many << fewStreams;

        ChunkReader::Limits pending;
        // Three messages announce 400 bytes each, 1200 in all, though only 24 bytes of data
        // arrive, so the limit has to count announced lengths and not received data.
        pending.maxPendingBytes = 1000;
        QByteArray unfinished = writeAll({{ProtocolControl::setChunkSize(8), 2}});
        for (quint32 csid = 3; csid < 6; ++csid)
            unfinished += writeAll({{message(8, 1, 0, 400), csid}}, 8).left(20);
        QTest::newRow("too many unfinished bytes") << unfinished << pending;

        QTest::newRow("chunk size 0")
            << writeAll({{ProtocolControl::setChunkSize(0), 2}}) << defaults;
        // A three-byte body cannot hold the four-byte chunk stream id, so it must be refused and
        // not read as a smaller number.
        RtmpMessage shortControl = ProtocolControl::abort(3);
        shortControl.body.chop(1);
        QTest::newRow("short abort") << writeAll({{shortControl, 2}}) << defaults;
    }
    void badInput()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(ChunkReader::Limits, limits);
        ChunkReader reader(limits);
        ParseStatus status = ParseStatus::Ok;
        readPieces(reader, {bytes}, &status);
        QCOMPARE(status, ParseStatus::Bad);
    }

    // Chunk data is taken as it arrives, so the caller never holds more than a header.
    void dataIsTakenAsItArrives()
    {
        ChunkReader::Limits limits;
        // Both limits are raised so that the huge length announced below is not refused outright.
        limits.maxMessageSize = 0xFFFFFF;
        limits.maxPendingBytes = 0xFFFFFF;
        ChunkReader reader(limits);
        QByteArray bytes = writeAll({{message(8, 1, 0, 10), 4}}).left(12);
        // Byte 4 is the top byte of the length, after one basic header byte and three timestamp
        // bytes.
        bytes[4] = char(0xFF); // length 0xFF000A
        RtmpMessage m;
        const ParseResult r = reader.read(bytes + "abc", m);
        QCOMPARE(r.status, ParseStatus::Incomplete);
        // The 12 header bytes and 3 data bytes are all consumed although the message is
        // unfinished.
        QCOMPARE(r.consumed, 15);
    }

    void writerRefusesWhatCannotBeFramed()
    {
        ChunkWriter writer;
        QByteArray out;
        // Ids start at 2, as 0 and 1 in the low six bits mark the longer forms; 65599 is the
        // highest id, and the 24-bit length field ends at 0xFFFFFF. A refused write must append
        // nothing, or stray bytes would corrupt the stream for later messages.
        QVERIFY(!writer.write(message(8, 1, 0, 10), 1, out));
        QVERIFY(!writer.write(message(8, 1, 0, 10), 65600, out));
        QVERIFY(!writer.write(message(8, 1, 0, 0x1000000), 4, out));
        QVERIFY(out.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestChunkStream)
#include "tst_chunkstream.moc"
