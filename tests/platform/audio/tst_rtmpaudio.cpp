#include "AudioTestSupport.h"
#include "NodeMediaServer.h"
#include "tests/support/NginxRtmpServer.h"

#include "platform/audio/MediaRtmpFactory.h"
#include "platform/audio/MicrophoneList.h"
#include "platform/audio/SimulatedAudioOutput.h"
#include "platform/audio/StreamPlayer.h"
#include "platform/rtmp/INetConnection.h"
#include "platform/rtmp/INetStream.h"
#include "platform/time/SystemClock.h"
#include "tests/support/PulseAudioFixture.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QTest>

using namespace audiotest;

// Audio over real RTMP through nginx and node-media-server: we play what ffmpeg publishes, and
// ffmpeg plays the cue that we publish from a microphone hearing a 440 Hz tone.
class TestRtmpAudio : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void playsWhatFfmpegPublishes_data();
    void playsWhatFfmpegPublishes();
    void publishesTheCueForFfmpeg();

private:
    PulseAudioFixture _pulse;
    NginxRtmpServer _nginx;
    NodeMediaServer _nodeMediaServer;
    bool _haveNodeMediaServer = false;
    SystemClock _clock;
    QTemporaryDir _dir;
};

void TestRtmpAudio::initTestCase()
{
    QVERIFY2(!ffmpegPath().isEmpty(), "ffmpeg is needed (scripts/install-deps)");
    QVERIFY2(_pulse.start(440), qPrintable(_pulse.error()));
    QVERIFY2(_nginx.start(), qPrintable(_nginx.error()));
    _haveNodeMediaServer = _nodeMediaServer.start();
    if (!_haveNodeMediaServer)
        qWarning().noquote() << _nodeMediaServer.error();
}

void TestRtmpAudio::playsWhatFfmpegPublishes_data()
{
    QTest::addColumn<bool>("nginx");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<int>("rate");
    QTest::newRow("nginx, Nellymoser 44 kHz") << true << QStringLiteral("nellymoser") << 44100;
    QTest::newRow("nginx, Speex") << true << QStringLiteral("libspeex") << 16000;
    QTest::newRow("nginx, AAC") << true << QStringLiteral("aac") << 44100;
    QTest::newRow("nginx, MP3") << true << QStringLiteral("libmp3lame") << 22050;
    // It sends the media of a played stream on stream 0 and holds small writes back (Nagle).
    QTest::newRow("node-media-server, Nellymoser 44 kHz")
        << false << QStringLiteral("nellymoser") << 44100;
    QTest::newRow("node-media-server, Speex") << false << QStringLiteral("libspeex") << 16000;
    QTest::newRow("node-media-server, AAC") << false << QStringLiteral("aac") << 44100;
}

void TestRtmpAudio::playsWhatFfmpegPublishes()
{
    // ffmpeg is publishing already when we join: an AAC player must get the sequence header
    // from the server.
    QFETCH(bool, nginx);
    QFETCH(QString, codec);
    QFETCH(int, rate);
    if (!nginx && !_haveNodeMediaServer)
        QSKIP(qPrintable(_nodeMediaServer.error()));
    const auto url = [&](const QString& stream) {
        return nginx ? _nginx.url(stream) : _nodeMediaServer.url(stream);
    };
    const int tone = 660;
    const QString name = QStringLiteral("tone-") + codec;
    QProcess publisher;
    publisher.start(
        ffmpegPath(),
        {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
         QStringLiteral("-progress"), QStringLiteral("pipe:1"), QStringLiteral("-nostdin"),
         QStringLiteral("-re"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("sine=frequency=%1:duration=4:sample_rate=%2").arg(tone).arg(rate),
         QStringLiteral("-c:a"), codec, QStringLiteral("-ac"), QStringLiteral("1"),
         QStringLiteral("-f"), QStringLiteral("flv"), url(name)});
    QVERIFY(publisher.waitForStarted());
    // Its first progress report comes once the server has taken the publish and the header.
    QVERIFY(QTest::qWaitFor([&publisher] { return publisher.canReadLine(); }, 10000));

    QBuffer heard;
    heard.open(QIODevice::WriteOnly);
    MediaRtmpFactory factory(_clock, [this, &heard] {
        return std::make_unique<SimulatedAudioOutput>(_clock, 44100, 1, 5, &heard);
    });
    StreamPlayer player(factory);
    QSignalSpy finished(&player, &StreamPlayer::finished);
    int bufferChanges = 0;
    connect(&player, &StreamPlayer::status, this, [&bufferChanges](const QString& code) {
        if (code.startsWith(QLatin1String("NetStream.Buffer.")))
            ++bufferChanges;
    });
    QVERIFY(player.play(url(name)));
    // While it plays, the delay is that of a live stream, not of a growing backlog.
    QVERIFY(QTest::qWaitFor([&heard] { return heard.size() > 44100 * 2; }, 10000));
    QVERIFY(player.stream());
    const double delay = player.stream()->liveDelay();
    QVERIFY2(delay > 0 && delay < 0.3, qPrintable(QString::number(delay)));
    QVERIFY(player.stream()->bufferLength() <= delay);

    // The publisher's end is the player's end (node-media-server says nothing: it is the
    // publisher's leaving there that ends the test).
    if (nginx) {
        QVERIFY(QTest::qWaitFor([&finished] { return finished.count() > 0; }, 15000));
        QCOMPARE(finished.first().first().toBool(), true);
    }
    QVERIFY(publisher.state() == QProcess::NotRunning || publisher.waitForFinished(15000));
    // What was still buffered plays out; an empty buffer is the last change a stream brings.
    QVERIFY(QTest::qWaitFor(
        [&player] { return !player.stream() || player.stream()->bufferLength() == 0; }, 10000));
    player.stop();
    // A steady stream fills the buffer once, and empties it at most around its end.
    QVERIFY2(bufferChanges <= 3, qPrintable(QString::number(bufferChanges)));

    // The jitter buffer may break the sound while it learns the network at the start; the
    // pitch is that of the longest unbroken stretch.
    const std::vector<qint16> tonePart = longestUnbroken(samplesOf(heard.data()));
    QVERIFY2(tonePart.size() > 44100, qPrintable(QString::number(tonePart.size())));
    const double pitch = pitchOf(tonePart, 44100);
    QVERIFY2(std::abs(pitch - tone) < tone * 0.01, qPrintable(QString::number(pitch)));
}

void TestRtmpAudio::publishesTheCueForFfmpeg()
{
    MicrophoneList microphones(_clock);
    Microphone* microphone = microphones.defaultMicrophone();
    QVERIFY(microphone);
    QCOMPARE(microphone->name(), QStringLiteral("Sine source at 440 Hz"));
    microphone->setRate(44);
    microphone->setSilenceLevel(0);

    const QString played = _dir.filePath(QStringLiteral("cue.raw"));
    QProcess player;
    player.start(ffmpegPath(),
                 {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                  QStringLiteral("error"), QStringLiteral("-nostdin"), QStringLiteral("-y"),
                  QStringLiteral("-rtmp_live"), QStringLiteral("live"), QStringLiteral("-i"),
                  _nginx.url(QStringLiteral("cue")), QStringLiteral("-t"), QStringLiteral("3"),
                  QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-ac"),
                  QStringLiteral("1"), QStringLiteral("-ar"), QStringLiteral("44100"), played});
    QVERIFY(player.waitForStarted());

    MediaRtmpFactory factory(_clock);
    std::unique_ptr<INetConnection> connection = factory.createConnection();
    QSignalSpy connectionStatus(connection.get(), &INetConnection::netStatus);
    connection->connect(_nginx.url());
    QVERIFY(QTest::qWaitFor([&connectionStatus] { return connectionStatus.count() > 0; }, 10000));
    QCOMPARE(connectionStatus.first().first().toString(),
             QStringLiteral("NetConnection.Connect.Success"));
    std::unique_ptr<INetStream> cue = factory.createStream(connection.get());
    cue->setBufferTime(0);
    cue->setReliableAudio(false);
    cue->attachAudio(microphone);
    cue->publish(QStringLiteral("cue"));
    QVERIFY(QTest::qWaitFor([microphone] { return microphone->isCapturing(); }, 5000));

    QVERIFY(QTest::qWaitFor([&player] { return player.state() == QProcess::NotRunning; }, 30000));
    QCOMPARE(player.exitCode(), 0);
    cue->close();
    QVERIFY(!microphone->isCapturing());
    connection->close();

    QFile file(played);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const std::vector<qint16> samples = samplesOf(file.readAll());
    QVERIFY2(samples.size() > 44100 * 2, qPrintable(QString::number(samples.size())));
    const double pitch = pitchOf(samples, 44100);
    QVERIFY2(std::abs(pitch - 440) < 4.4, qPrintable(QString::number(pitch)));
}

QTEST_GUILESS_MAIN(TestRtmpAudio)
#include "tst_rtmpaudio.moc"
