/*
 * Plays recordings from a temporary folder to RTMP clients and checks the status codes and audio
 * they receive. Each test gets a new application and server on a free port, connects through
 * party(), and moves the server's time on with advance(). The tone made at the start lasts 1.5 s,
 * and the times in the tests are chosen around that length and the idle limit. Where something
 * must not have happened, a second stream asks for a missing file, and its answer shows that
 * earlier messages have arrived. The last two tests check RecordingPath directly, without a
 * client.
 */
#include "RtmpTestParty.h"

#include "sandbox/recordings/RecordingPath.h"
#include "sandbox/server/RecordingsApplication.h"
#include "sandbox/server/RtmpServer.h"

#include "platform/time/SystemClock.h"
#include "tests/support/FakeClock.h"

#include <QDir>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// The recordings endpoint "cfx/st" over real TCP. The server runs on a fake clock, so playback
// pacing and the idle time-out move only when the test says; the client keeps real time.
class TestRecordingsEndpoint : public QObject
{
    Q_OBJECT
private:
    static constexpr qint64 IDLE_MS = 60000;
    SystemClock _clientClock;
    FakeClock _serverClock;
    QTemporaryDir _folder;
    std::unique_ptr<RecordingsApplication> _app;
    std::unique_ptr<RtmpServer> _server;
    QString _url;

    // Hands the client back even if it could not connect; the warning then explains why the test's
    // next wait fails.
    std::unique_ptr<RtmpTestParty> party()
    {
        auto p = std::make_unique<RtmpTestParty>(_clientClock, _url);
        if (!QTest::qWaitFor([&] { return p->isConnected(); }, 5000))
            qWarning() << "not connected:" << p->statuses;
        return p;
    }

    // Moves server time on in steps, as a running clock would.
    void advance(qint64 ms)
    {
        // Steps of at most 50 ms, with the event loop run after each one, so that timers and
        // sockets take turns. advance(1000) makes 20 steps, and the min() keeps a last, shorter
        // step from going too far.
        for (qint64 done = 0; done < ms; done += 50) {
            _serverClock.advance(std::min<qint64>(50, ms - done));
            QCoreApplication::processEvents();
        }
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
            QSKIP("ffmpeg is not installed");
        QVERIFY(QDir(_folder.path()).mkpath("31"));
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                "sine=frequency=660:duration=1.5", "-ar", "44100",
                                _folder.filePath("31/tone.wav")});
        QVERIFY(ffmpeg.waitForFinished(30000) && ffmpeg.exitCode() == 0);
        // A link whose target is inside the folder, for linksMayNotLeaveTheFolder().
        QFile::link(_folder.filePath("31/tone.wav"), _folder.filePath("31/link.wav"));
    }

    void init()
    {
        _app = std::make_unique<RecordingsApplication>(_folder.path(), _serverClock, IDLE_MS);
        _server = std::make_unique<RtmpServer>(_serverClock);
        _server->addApplication(_app.get());
        QString error;
        QVERIFY2(_server->listen("127.0.0.1", 0, &error), qPrintable(error));
        _url = QStringLiteral("rtmp://127.0.0.1:%1/cfx/st").arg(_server->port());
    }

    void cleanup()
    {
        // The server has a plain pointer to the application and is destroyed before it.
        _server.reset();
        _app.reset();
    }

    void playsInRealTimeAndEndsWithStopAndBufferEmpty()
    {
        auto client = party();
        INetStream* stream = client->stream("rec");
        stream->setBufferTime(1);
        stream->play("wav:31/tone");
        QTRY_VERIFY(client->streamStatuses["rec"].contains("NetStream.Play.Start"));
        // With server time standing still, only the first moments of the file go out. A later
        // round trip is the marker: what the server sent before its answer has arrived.
        client->stream("marker")->play("wav:31/missing");
        QTRY_VERIFY(client->streamStatuses["marker"].contains("NetStream.Play.StreamNotFound"));
        const int early = client->audio["rec"];
        QVERIFY(early > 0);
        QVERIFY(!client->streamStatuses["rec"].contains("NetStream.Play.Stop"));

        // Less than the 1.5 s of the tone, so more audio must come but not yet the end.
        advance(1000);
        QTRY_VERIFY(client->audio["rec"] > early);
        QVERIFY(!client->streamStatuses["rec"].contains("NetStream.Play.Stop"));

        // Makes 1600 ms in all, just past the end of the tone.
        advance(600);
        QTRY_VERIFY(client->streamStatuses["rec"].contains("NetStream.Buffer.Empty"));
        const QStringList codes = client->streamStatuses["rec"];
        // The check for >= 0 is needed because indexOf() gives -1 for a missing code, which would
        // count as "before". The last Buffer.Empty is compared, as only that one has to follow the
        // stop.
        QVERIFY2(codes.indexOf("NetStream.Play.Stop") >= 0 &&
                     codes.indexOf("NetStream.Play.Stop") <
                         codes.lastIndexOf("NetStream.Buffer.Empty"),
                 qPrintable(codes.join(", ")));
        QVERIFY(client->isConnected());
    }

    void refusesWhatIsNoRecording_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing file") << "wav:31/nothing";
        QTest::newRow("other client") << "wav:32/tone";
        QTest::newRow("climbs out") << "wav:../31/tone";
        // Without the check on the name this would lead back to the real tone, so it has to be
        // refused for its form and not because the file is missing.
        QTest::newRow("sub folder") << "wav:31/../31/tone";
        QTest::newRow("bad extension") << "w/av:31/tone";
    }

    void refusesWhatIsNoRecording()
    {
        QFETCH(QString, name);
        auto client = party();
        client->stream("rec")->play(name);
        QTRY_VERIFY(client->streamStatuses["rec"].contains("NetStream.Play.StreamNotFound"));
        QVERIFY(!client->streamStatuses["rec"].contains("NetStream.Play.Start"));
    }

    void idleConnectionIsTimedOut()
    {
        auto idle = party();
        auto playing = party();
        playing->stream("rec")->play("wav:31/tone");
        QTRY_VERIFY(playing->streamStatuses["rec"].contains("NetStream.Play.Start"));

        advance(IDLE_MS + 100);
        QTRY_VERIFY(idle->statuses.contains("NetConnection.Connect.IdleTimeOut"));
        // The file ended early on, so the player has been idle as long: it goes too, but only
        // once its idle time is over.
        QTRY_VERIFY(playing->statuses.contains("NetConnection.Connect.IdleTimeOut"));
        QTRY_COMPARE(_server->clientCount(), 0);
    }

    void playingKeepsAClientBusy()
    {
        // Replaces what init() set up, to get an idle limit of 1000 ms, shorter than the tone. The
        // new server has its own port, so _url is built again.
        _app = std::make_unique<RecordingsApplication>(_folder.path(), _serverClock, 1000);
        _server = std::make_unique<RtmpServer>(_serverClock);
        _server->addApplication(_app.get());
        QVERIFY(_server->listen("127.0.0.1", 0));
        _url = QStringLiteral("rtmp://127.0.0.1:%1/cfx/st").arg(_server->port());
        auto client = party();
        client->stream("rec")->play("wav:31/tone");
        QTRY_VERIFY(client->streamStatuses["rec"].contains("NetStream.Play.Start"));
        advance(1400); // longer than the time-out, shorter than the file
        // The marker's answer comes after the time-out's notice, had there been one.
        client->stream("marker")->play("wav:31/missing");
        QTRY_VERIFY(client->streamStatuses["marker"].contains("NetStream.Play.StreamNotFound"));
        QVERIFY(!client->statuses.contains("NetConnection.Connect.IdleTimeOut"));
        // The tone ends at 1500 ms and the idle limit runs out 1000 ms later, at 2500. This step
        // brings the time to 2700, so the client must now be gone.
        advance(1300);
        QTRY_VERIFY(client->statuses.contains("NetConnection.Connect.IdleTimeOut"));
    }

    void pathsStayInsideTheFolder_data()
    {
        QTest::addColumn<QString>("name");
        // Empty stands for a name that is refused; value_or() in the test turns the missing value
        // into that.
        QTest::addColumn<QString>("relative");
        QTest::newRow("mp4") << "mp4:31/interview"
                             << "31/interview.mp4";
        QTest::newRow("no extension means flv") << "31/interview"
                                                << "31/interview.flv";
        // The part before the colon becomes the extension, whatever it is, and is put after the
        // name.
        QTest::newRow("name with dots keeps them") << "b:31/a"
                                                   << "31/a.b";
        QTest::newRow("parent") << "mp4:../interview"
                                << "";
        QTest::newRow("deeper") << "mp4:31/x/interview"
                                << "";
        QTest::newRow("hidden") << "mp4:31/.interview"
                                << "";
        QTest::newRow("empty client") << "mp4:/interview"
                                      << "";
        // Split at "/" alone this would look like one folder and one name, so backslashes have to
        // be refused as well.
        QTest::newRow("backslash") << "mp4:31\\..\\x/interview"
                                   << "";
    }

    void pathsStayInsideTheFolder()
    {
        QFETCH(QString, name);
        QFETCH(QString, relative);
        QCOMPARE(RecordingPath::relativePath(name).value_or(QString()), relative);
    }

    void linksMayNotLeaveTheFolder()
    {
        QTemporaryDir outside;
        QVERIFY(QFile::copy(_folder.filePath("31/tone.wav"), outside.filePath("secret.wav")));
        QVERIFY(QFile::link(outside.filePath("secret.wav"), _folder.filePath("31/escape.wav")));
        // The name is well formed, so looking at its text is not enough: resolve() has to find out
        // where the link leads. The last check shows that links as such are allowed while their
        // target stays inside.
        QVERIFY(!RecordingPath::resolve(_folder.path(), "wav:31/escape"));
        QVERIFY(RecordingPath::resolve(_folder.path(), "wav:31/link"));
    }
};

QTEST_GUILESS_MAIN(TestRecordingsEndpoint)
#include "tst_recordingsendpoint.moc"
