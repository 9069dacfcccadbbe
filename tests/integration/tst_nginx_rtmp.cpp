// Our RTMP client against real peers: nginx with the RTMP module as the relay, ffmpeg as the
// other publisher and player. Both are started and stopped here, on loopback.

#include "tests/support/NginxRtmpServer.h"

#include "platform/rtmp/IAudioTagSource.h"
#include "platform/rtmp/NetConnection.h"
#include "platform/rtmp/NetStream.h"
#include "platform/time/SystemClock.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <cmath>

namespace {

// Runs our client's publishing and playing sides against one nginx server that initTestCase starts
// for all the tests. In one direction a timer feeds PCM tags through TagSource into a NetStream,
// and ffmpeg's decoded file is compared with the samples sent. In the other, ffmpeg publishes and
// the tags, statuses and calls our stream reports are collected and checked. Everything of ours
// runs on the test's event loop, so waits that need our traffic use the QTRY macros or qWaitFor,
// which keep it turning.
constexpr int SAMPLE_RATE = 44100;
constexpr int FRAME_SAMPLES = 882; // 20 ms
// Linear PCM, little-endian, 44 kHz, 16-bit, mono.
constexpr char PCM_HEADER = char(0x3E);

// A microphone driven by hand: the test sends tags when it likes, and the count shows whether a
// stream has taken the source up or let it go.
class TagSource final : public IAudioTagSource
{
public:
    int consumers = 0;
    void addTagConsumer() override { ++consumers; }
    void removeTagConsumer() override { --consumers; }
    void send(quint32 timestamp, const QByteArray& body) { emit audioTag(timestamp, body); }
};

// A sweep from 300 Hz to 3 kHz: no stretch of it repeats, so a piece locates itself.
QByteArray sweep(int samples)
{
    // Two bytes per sample; left uninitialized because the loop writes all of them.
    QByteArray pcm(samples * 2, Qt::Uninitialized);
    double phase = 0;
    for (int i = 0; i < samples; ++i) {
        const double f = 300 + 2700.0 * i / samples;
        // The phase is summed up step by step, so the wave has no jumps while the frequency
        // changes. The first step is 2π · 300 / 44100 = 0.0427, which gives the sample 513.
        phase += 2 * M_PI * f / SAMPLE_RATE;
        const auto v = qint16(std::lround(12000 * std::sin(phase)));
        qToLittleEndian(v, pcm.data() + 2 * i);
    }
    return pcm;
}

// The first argument of each recorded signal, in the order they came. Comparing the full list also
// catches a status that should not be there.
QStringList codes(const QSignalSpy& spy)
{
    QStringList out;
    for (const QList<QVariant>& args : spy)
        out << args.at(0).toString();
    return out;
}

} // namespace

class TestNginxRtmp : public QObject
{
    Q_OBJECT
private slots:
    // A skip here skips the test functions too, so a machine without nginx or ffmpeg reports no
    // failures.
    void initTestCase()
    {
        if (!NginxRtmpServer::installed())
            QSKIP("nginx with the RTMP module is not installed");
        _ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        if (_ffmpeg.isEmpty())
            QSKIP("ffmpeg is not installed");
        QVERIFY(_dir.isValid());
        QVERIFY2(_nginx.start(), qPrintable(_nginx.error() + _nginx.errorLog()));
    }

    // We publish a live stream of PCM tags; ffmpeg plays it and writes the samples out.
    // What it wrote is a stretch of what we sent, sample for sample.
    void ffmpegPlaysWhatWePublish()
    {
        // Four seconds: 176400 samples or 352800 bytes, sent as 200 tags of 1764 bytes.
        const QByteArray pcm = sweep(SAMPLE_RATE * 4);
        const QString outFile = _dir.filePath("played.raw");
        QProcess player;
        // ffmpeg logs to stderr; merged, its debug log can be searched for the play request, and
        // peek leaves it there for the failure message.
        player.setProcessChannelMode(QProcess::MergedChannels);
        player.start(_ffmpeg, {"-hide_banner", "-loglevel", "debug", "-y", "-rtmp_live", "live",
                               "-i", url("ours"), "-f", "s16le", "-c:a", "pcm_s16le", "-ac", "1",
                               "-ar", "44100", outFile});
        QVERIFY(player.waitForStarted());
        // Let it ask to play first; a late start only shortens the stretch.
        QVERIFY2(
            QTest::qWaitFor([&] { return player.peek(1 << 20).contains("Sending play"); }, 10000),
            player.peek(1 << 20).constData());

        SystemClock clock;
        NetConnection connection(clock);
        // Made before connect(), so that no status is missed.
        QSignalSpy connectionStatus(&connection, &INetConnection::netStatus);
        connection.connect(url({}));
        QTRY_COMPARE(codes(connectionStatus), QStringList{"NetConnection.Connect.Success"});
        // No encoding was set above, so this checks the default.
        QCOMPARE(connection.objectEncoding(), INetConnection::ObjectEncoding::Amf3);

        TagSource source;
        NetStream stream(&connection);
        QSignalSpy status(&stream, &INetStream::netStatus);
        stream.attachAudio(&source);
        stream.publish("ours");
        QTRY_COMPARE(codes(status), QStringList{"NetStream.Publish.Start"});
        QCOMPARE(source.consumers, 1);

        // Real time, as a microphone would deliver it.
        const int frames = int(pcm.size() / (2 * FRAME_SAMPLES));
        int sent = 0;
        QTimer pace;
        // Sends one tag a tick; the timer goes on after the last one, hence the early return. For
        // the second tag, sent is 1: bytes 1764 to 3527, with timestamp 1020.
        QObject::connect(&pace, &QTimer::timeout, &pace, [&] {
            if (sent == frames)
                return;
            const QByteArray samples = pcm.mid(sent * 2 * FRAME_SAMPLES, 2 * FRAME_SAMPLES);
            source.send(quint32(1000 + sent * 20), PCM_HEADER + samples);
            ++sent;
        });
        pace.start(20);
        // 200 ticks of 20 ms take 4 seconds at best; the rest is room for a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(sent == frames, 15000);
        stream.close();
        QCOMPARE(source.consumers, 0);
        // Our last messages leave only while the event loop runs: wait in it.
        QTRY_VERIFY_WITH_TIMEOUT(player.state() == QProcess::NotRunning, 15000);
        QCOMPARE(player.exitCode(), 0);

        QFile out(outFile);
        QVERIFY(out.open(QIODevice::ReadOnly));
        const QByteArray played = out.readAll();
        // 88200 bytes are one second of 16-bit mono out of the four sent, which leaves room for a
        // late start.
        QVERIFY2(
            played.size() >= SAMPLE_RATE * 2,
            qPrintable(QStringLiteral("%1 bytes played, %2").arg(played.size()).arg(errorLog())));
        // The first 128 samples find the place in the sweep. An odd offset would mean a match
        // across the halves of two samples.
        const qsizetype at = pcm.indexOf(played.left(256));
        QVERIFY2(at >= 0 && at % 2 == 0, "the played audio is not a piece of what was sent");
        // mid() stops at the end of what was sent, so extra audio after it makes the sizes differ
        // and fails here.
        QCOMPARE(played, pcm.mid(at, played.size()));
        connection.close();
    }

    // ffmpeg publishes a sine in AAC; we play it, get its tags with growing timestamps, and
    // hear from the server when ffmpeg stops.
    void wePlayWhatFfmpegPublishes_data()
    {
        QTest::addColumn<int>("encoding");
        QTest::newRow("AMF3 connection") << 3;
        QTest::newRow("AMF0 connection") << 0;
    }
    void wePlayWhatFfmpegPublishes()
    {
        QFETCH(int, encoding);
        // A name of its own for each row, theirs3 and theirs0, so the second does not meet the
        // first one's stream.
        const QString name = QStringLiteral("theirs%1").arg(encoding);
        SystemClock clock;
        NetConnection connection(clock);
        // Set before connect(), as the RTMP connect command carries the encoding.
        connection.setObjectEncoding(INetConnection::ObjectEncoding(encoding));
        QList<QString> calls;
        connection.connect(url({}));
        QTRY_VERIFY(connection.isConnected());
        NetStream stream(&connection);
        stream.setCallHandler([&](const QString& call, const QVariantList&) { calls << call; });
        QSignalSpy status(&stream, &INetStream::netStatus);
        QList<std::pair<quint32, QByteArray>> tags;
        QObject::connect(&stream, &NetStream::audioMessage, &stream,
                         [&](quint32 t, const QByteArray& body) {
                             tags.append({t, body});
                         });
        stream.setBufferTime(0.5);
        // Playing starts before anyone publishes, so the publisher's arrival has to be announced
        // by the server; PublishNotify is checked below.
        stream.play(name);
        QTRY_VERIFY(codes(status).contains("NetStream.Play.Start"));

        QProcess publisher;
        publisher.setProcessChannelMode(QProcess::MergedChannels);
        // -re sends at real-time speed, and 30 seconds are far more than the test needs, so ffmpeg
        // is still publishing when it is stopped.
        publisher.start(_ffmpeg, {"-hide_banner", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
                                  "sine=frequency=440:sample_rate=44100", "-t", "30", "-c:a", "aac",
                                  "-b:a", "64k", "-f", "flv", url(name)});
        QVERIFY(publisher.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(tags.size() >= 60, 15000);
        publisher.terminate();
        // Waits in the event loop rather than in waitForFinished(), which would hold up our
        // connection meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(publisher.state() == QProcess::NotRunning, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(codes(status).contains("NetStream.Play.UnpublishNotify"), 10000);

        // In FLV audio tags 0xAF marks AAC, and a 0 after it the decoder's setup, which has to
        // come before the frames.
        QCOMPARE(tags.first().second.left(2), QByteArray::fromHex("af00")); // sequence header
        quint32 previous = tags.first().first;
        for (qsizetype i = 1; i < tags.size(); ++i) {
            QCOMPARE(quint8(tags[i].second[0]), quint8(0xAF));
            // Equal timestamps are allowed, as the sequence header and the first frame may share
            // one.
            QVERIFY2(tags[i].first >= previous, qPrintable(QStringLiteral("tag %1").arg(i)));
            previous = tags[i].first;
        }
        // An AAC frame is 1024 samples, 23.2 ms, so 60 tags span about 1.3 seconds. The order
        // checked above keeps this unsigned difference from wrapping.
        QVERIFY(tags.last().first - tags.first().first >= 1000);
        QVERIFY(codes(status).contains("NetStream.Play.PublishNotify"));
        QVERIFY(calls.contains("onMetaData"));
        // The end of the publisher's stream must not take our connection with it.
        QVERIFY(connection.isConnected());
    }

    // The first publisher must have its Start before the second asks, or the server could see them
    // in either order. Stream a stays open meanwhile, so the name is still in use, and the exact
    // list shows that b never got a Start.
    void secondPublisherIsRefused()
    {
        SystemClock clock;
        NetConnection first(clock);
        NetConnection second(clock);
        first.connect(url({}));
        second.connect(url({}));
        QTRY_VERIFY(first.isConnected() && second.isConnected());
        NetStream a(&first);
        NetStream b(&second);
        QSignalSpy statusA(&a, &INetStream::netStatus);
        QSignalSpy statusB(&b, &INetStream::netStatus);
        a.publish("taken");
        QTRY_COMPARE(codes(statusA), QStringList{"NetStream.Publish.Start"});
        b.publish("taken");
        QTRY_COMPARE(codes(statusB), QStringList{"NetStream.Publish.BadName"});
    }

private:
    QString url(const QString& stream) const { return _nginx.url(stream); }
    QString errorLog() const { return _nginx.errorLog(); }

    NginxRtmpServer _nginx;
    QTemporaryDir _dir; // what ffmpeg plays
    QString _ffmpeg;
};

QTEST_GUILESS_MAIN(TestNginxRtmp)
#include "tst_nginx_rtmp.moc"
