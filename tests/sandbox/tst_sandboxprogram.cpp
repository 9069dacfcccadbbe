/*
 * Starts the built sandbox once as a child process and checks it from outside: by its printed
 * lines, its settings file and its console commands, and over RTMP with a test client and with
 * ffmpeg. ffmpegPlay fetches a stream as raw samples and dominantFrequency finds their pitch, so a
 * test can tell that the right sound came through and not merely some bytes. The tests share that
 * one sandbox and run in the order they are declared, so a change one of them makes is still there
 * for the next.
 */
#include "RtmpTestParty.h"

#include "tests/support/BuiltProgram.h"
#include "tests/support/sandbox/SandboxFixture.h"
#include "tests/support/sandbox/SandboxWebApiFixture.h"

#include "platform/time/SystemClock.h"

#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <numbers>

namespace {

// The strongest frequency between 100 and 3000 Hz of 16-bit mono samples, to 5 Hz.
double dominantFrequency(const QByteArray& pcm, int rate)
{
    // Two bytes make a sample, so an odd last byte is dropped. Without samples the power is 0 at
    // each step, which beats the starting -1 only at the first one: empty input gives 100, not a
    // tone the tests expect.
    const qsizetype count = pcm.size() / 2;
    std::vector<double> samples(count);
    for (qsizetype i = 0; i < count; ++i)
        samples[i] = qFromLittleEndian<qint16>(pcm.constData() + i * 2);
    double best = 0;
    double bestPower = -1;
    // Steps of 5 Hz land exactly on the test tones, 500 being 80 steps above 100 and 700 being
    // 120, so callers can compare for equality.
    for (double f = 100; f <= 3000; f += 5) {
        // Goertzel: the power of one frequency.
        const double w = 2 * std::numbers::pi * f / rate;
        const double c = 2 * std::cos(w);
        // The filter's last two outputs. They start from zero for each frequency, or the one tried
        // before would colour this result.
        double s1 = 0, s2 = 0;
        for (double x : samples) {
            const double s0 = x + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
        if (power > bestPower) {
            bestPower = power;
            best = f;
        }
    }
    return best;
}

// Returns the stream as 16-bit little-endian mono at 16000 Hz, the layout dominantFrequency reads;
// one second is 32000 bytes. The wait blocks without running this process's event loop, so the
// server must live in another process. If ffmpeg fails or takes over 30 seconds, the result is
// whatever had arrived, perhaps nothing.
QByteArray ffmpegPlay(const QString& url, double seconds)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg",
                 {"-hide_banner", "-loglevel", "error", "-i", url, "-t", QString::number(seconds),
                  "-ac", "1", "-ar", "16000", "-f", "s16le", "-"});
    ffmpeg.waitForFinished(30000);
    return ffmpeg.readAllStandardOutput();
}

} // namespace

// The tessavo-sandbox program as people and other tests use it, with ffmpeg as a real peer.
class TestSandboxProgram : public QObject
{
    Q_OBJECT
private:
    SandboxFixture _sandbox;
    SystemClock _clock;

private slots:
    // A skip or a failure here keeps the other tests from running, since they all need the started
    // program.
    void initTestCase()
    {
        if (builtProgram("tessavo-sandbox").isEmpty())
            QSKIP("the tessavo-sandbox program is not built");
        SandboxFixture::Options options;
        options.mode = SandboxFixture::Mode::ChildProcess;
        // Reporters 1 and 2 run inside the sandbox; number 3 stays free for the test that starts
        // it from a second process.
        options.reporters = 2;
        QVERIFY2(_sandbox.start(options), qPrintable(_sandbox.errorString()));
    }

    void printsWhatItServesAndWritesTheReceiverSettings()
    {
        const QString out = _sandbox.output().join('\n');
        QVERIFY(out.contains("media server:  rtmp://" + _sandbox.address() + "/Pendrake"));
        QVERIFY(out.contains("reporter 2: Ben Field (id 58), 500 Hz, speex"));
        QVERIFY2(!out.contains("sandbox-newsroom"), "passwords belong in the private file");

        const QSettings config(_sandbox.configFile(), QSettings::IniFormat);
        QCOMPARE(config.value("apiBase").toString(), _sandbox.webApiUrl().toString());
        QCOMPARE(config.value("recordingsHost").toString(), _sandbox.address());
        QVERIFY(QFileInfo::exists(config.value("caFile").toString()));
        QCOMPARE(config.value("accounts/newsroom").toString(), "sandbox-newsroom");
        // The settings hold passwords: for the owner's eyes only.
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                            QFileDevice::ReadOther | QFileDevice::WriteOther;
        // No read or write bit of the group or of others may be set: mode 0600 passes, 0640 fails
        // on the group's read bit.
        QVERIFY(!(QFileInfo(_sandbox.configFile()).permissions() & others));
        QVERIFY(QFileInfo(_sandbox.configFile()).permissions() & QFileDevice::ReadOwner);
    }

    void reportersJoinAndTheConsoleDrivesThem()
    {
        QVERIFY(_sandbox.waitForOutput("reporter 1 (57): asks to be admitted"));
        QTRY_VERIFY(
            _sandbox.command("status").join('\n').contains("stream Tessavo-Live-31-58: published"));

        // The last line of an answer is its verdict, "ok" or a text beginning "error:". Reporter 3
        // is refused because the sandbox runs only two. The final "sound" undoes "silent" for the
        // tests that follow.
        QCOMPARE(_sandbox.command("reporter 1 silent").last(), "ok");
        QVERIFY(_sandbox.command("reporter 1 status").first().contains("(silent)"));
        QVERIFY(_sandbox.command("reporter 3 silent").last().startsWith("error:"));
        QVERIFY(_sandbox.command("frobnicate").last().startsWith("error:"));
        QCOMPARE(_sandbox.command("reporter 1 sound").last(), "ok");
    }

    void moreReportersJoinFromAProcessOfTheirOwn()
    {
        QProcess reporters;
        reporters.start(builtProgram("tessavo-sandbox"),
                        {"--reporters-of", _sandbox.rtmpUrl(), "--first-reporter", "3",
                         "--reporters", "1", "--seed", SandboxWebApiFixture::seedFile(),
                         "--no-stdin"});
        QVERIFY(reporters.waitForStarted());
        QByteArray out;
        // Each read empties the pipe, so the text is gathered over the retries; a line that comes
        // in two pieces is still found.
        QTRY_VERIFY2((out += reporters.readAllStandardOutput()).contains("reporter 3: Cleo Field"),
                     reporters.readAllStandardError().constData());
        // The third reporter of the seed publishes on the first sandbox's media server.
        QTRY_VERIFY(_sandbox.command("status").join('\n').contains(
            "stream Tessavo-Live-31-6a1f00000000000000000403: published"));
        // Asks the process to end and gives it ten seconds; left running, it would be killed by
        // the QProcess destructor.
        reporters.terminate();
        QVERIFY(reporters.waitForFinished(10000));
    }

    void ffmpegHearsTheReporterAtItsPitch()
    {
        if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
            QSKIP("ffmpeg is not installed");
        const QByteArray pcm = ffmpegPlay(_sandbox.rtmpUrl() + "/Tessavo-Live-31-58", 2);
        // Two seconds would be 64000 bytes. Asking for more than half a second makes a missing
        // stream fail here, with its size, and not as a puzzling pitch.
        QVERIFY2(pcm.size() > 16000, qPrintable(QString::number(pcm.size())));
        QCOMPARE(dominantFrequency(pcm, 16000), 500.0);
    }

    void ffmpegPublishesAndPlays()
    {
        if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
            QSKIP("ffmpeg is not installed");
        RtmpTestParty listener(_clock, _sandbox.rtmpUrl());
        QTRY_VERIFY(listener.isConnected());
        // The listener asks for the stream before anyone publishes it, so the server must begin
        // the playback once the publisher comes.
        listener.stream("play")->play("from-ffmpeg");

        QProcess publisher;
        // "-re" sends the three seconds at their natural speed. Without it they would be gone
        // before the second ffmpeg could join.
        publisher.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
                                   "sine=frequency=700:duration=3", "-c:a", "aac", "-f", "flv",
                                   _sandbox.rtmpUrl() + "/from-ffmpeg"});
        // Sound at the listener proves that the stream is live, and only then is ffmpeg sent to
        // play it.
        QTRY_VERIFY_WITH_TIMEOUT(listener.audio["play"] > 20, 10000);
        const QByteArray pcm = ffmpegPlay(_sandbox.rtmpUrl() + "/from-ffmpeg", 1);
        QCOMPARE(dominantFrequency(pcm, 16000), 700.0);
        QVERIFY(publisher.waitForFinished(15000));
        QTRY_VERIFY(listener.streamStatuses["play"].contains("NetStream.Play.UnpublishNotify"));
    }

    void playbackControllerCommandsRecordings()
    {
        RtmpTestParty receiver(_clock, _sandbox.rtmpUrl());
        QTRY_VERIFY(receiver.isConnected());
        IRemoteSharedObject* remote = receiver.join("Tessavo-remoteControl-31");
        QTRY_VERIFY(remote->isConnected());

        QCOMPARE(_sandbox.command("play chime.wav").last(), "ok");
        QTRY_COMPARE(remote->data().value("strPlaybackControl"), QVariant("PLAY: chime.wav"));
        QVERIFY(_sandbox.command("play chime.wav").last().startsWith("error:")); // no change
        QVERIFY(_sandbox.command("play ../chime").last().startsWith("error:"));
        // The receiver answers in the same property that carries the command, so COMPLETE replaces
        // "PLAY: chime.wav" and the later "STOP: chime.wav" replaces COMPLETE.
        remote->setProperty("strPlaybackControl", "COMPLETE");
        QVERIFY(_sandbox.waitForOutput("the receiver reports COMPLETE"));
        QCOMPARE(_sandbox.command("stop chime.wav").last(), "ok");
        QTRY_COMPARE(remote->data().value("strPlaybackControl"), QVariant("STOP: chime.wav"));
    }

    void recordingsEndpointServesTheSampleFile()
    {
        RtmpTestParty client(_clock, _sandbox.rtmpUrl("cfx/st"));
        QTRY_VERIFY(client.isConnected());
        client.stream("rec")->play("wav:31/chime");
        // The stop status comes after the recording has played, which may take longer than the
        // five seconds QTRY_VERIFY allows by default.
        QTRY_VERIFY_WITH_TIMEOUT(client.streamStatuses["rec"].contains("NetStream.Play.Stop"),
                                 10000);
        QVERIFY(client.audio["rec"] > 20);
    }
};

QTEST_GUILESS_MAIN(TestSandboxProgram)
#include "tst_sandboxprogram.moc"
