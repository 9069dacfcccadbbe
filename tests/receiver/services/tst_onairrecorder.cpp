// The on-air recorder with real files: one per user per session, and every way the folder can
// refuse them stops recording with one alert.
#include "tests/support/FakeReceiverConnection.h"
#include "tests/support/RecordingAlertPresenter.h"

#include "platform/rtmp/FlvAudioHeader.h"
#include "receiver/NewsroomPreferences.h"
#include "receiver/Preferences.h"
#include "receiver/services/OnAirRecorder.h"
#include "shared/net/ChannelProtocol.h"
#include "tests/support/FakeClock.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <sys/mount.h>

namespace {

constexpr int RATE = 44100;

// One message of 16-bit little-endian mono PCM: ms of a 440 Hz tone.
QByteArray toneMessage(int ms, qint64& phase)
{
    // A message is one header byte followed by the samples: 100 ms at 44100 Hz are 4410 samples,
    // so 8820 bytes after the header. The caller carries phase from one message to the next, so
    // the tone has no jump between them.
    const auto header = FlvAudioHeader::make(FlvAudioHeader::PcmLittleEndian, RATE, true, false);
    QByteArray body(1, char(header.byte()));
    for (int i = 0; i < RATE * ms / 1000; ++i, ++phase) {
        const auto sample = qint16(8000 * std::sin(2 * M_PI * 440 * double(phase) / RATE));
        body.append(char(sample & 0xff)).append(char((sample >> 8) & 0xff));
    }
    return body;
}

// A small tmpfs of our own; false where this user may not mount.
bool mountTmpfs(const QString& at, const QByteArray& options, unsigned long flags = 0)
{
    return ::mount("tmpfs", QFile::encodeName(at).constData(), "tmpfs", flags,
                   options.constData()) == 0;
}

} // namespace

class TestOnAirRecorder : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir;
    FakeClock clock;
    QStringList mounted;

    QString live(const ORVUserPtr& user) const
    {
        // The recorder is given stream names and not users, so it has to find the user by the id
        // within this name.
        return ChannelProtocol::liveStreamName(QStringLiteral("client-1"), user->Id());
    }

    // WAV is not compressed, so its size follows from the length of the audio, which the first
    // test relies on.
    void enable(const QString& folder, const QString& format = NewsroomPreferences::FORMAT_WAV)
    {
        NewsroomPreferences::setRecordingEnabled(true);
        NewsroomPreferences::setRecordingFolder(folder);
        NewsroomPreferences::setRecordingFormat(format);
    }

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        Preferences::setProfileFolder(dir->filePath(QStringLiteral("profile")));
        // File names carry this time, so it has to be fixed for the expected names to match.
        clock.setWallTime(QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9)));
    }

    void cleanup()
    {
        // Unmounted before the directory is removed, since an active mount point cannot be
        // deleted. MNT_DETACH works even while a file there is still open.
        for (const QString& at : std::as_const(mounted))
            ::umount2(QFile::encodeName(at).constData(), MNT_DETACH);
        mounted.clear();
        dir.reset();
    }

    void eachUserGetsOneFileForTheSession()
    {
        const QString folder = dir->filePath(QStringLiteral("Music/Tessavo"));
        enable(folder);
        RecordingAlertPresenter alerts;
        FakeReceiverConnection connection;
        // The slash cannot stay in a file name, and the colon goes too: both become underscores in
        // the name expected below.
        const auto jane =
            FakeReceiverConnection::makeUser(QStringLiteral("7"), QStringLiteral("Jane: Doe/Desk"));
        const auto omar =
            FakeReceiverConnection::makeUser(QStringLiteral("8"), QStringLiteral("Omar"));
        connection.admit(jane);
        connection.admit(omar);
        OnAirRecorder recorder(clock, alerts);
        recorder.attach(connection);

        qint64 phase = 0;
        // Sends the audio in messages of 100 ms, with timestamps that start at 0 again on each
        // call.
        auto onAir = [&](const ORVUserPtr& user, int ms) {
            for (int at = 0; at < ms; at += 100)
                recorder.audio(live(user), quint32(at), toneMessage(100, phase));
        };
        // Jane on air, off air, then on air again: still her one file.
        onAir(jane, 500);
        // This ends the stream and not the recording: her file stays open, and the next spell goes
        // on in it.
        recorder.streamEnded(live(jane));
        onAir(omar, 500);
        onAir(jane, 500);
        // Other played streams (recorded files) are no user's.
        recorder.audio(QStringLiteral("mp4:client-1/interview"), 0, toneMessage(100, phase));

        // Taken while both files are open, because the paths are still needed after the recorder
        // has closed them.
        const auto files = recorder.openFiles();
        QCOMPARE(files.size(), 2);
        QCOMPARE(QFileInfo(files.value(jane->Id())).fileName(),
                 QStringLiteral("2026-03-01 14-05-09 Jane_ Doe_Desk.wav"));
        QCOMPARE(QFileInfo(files.value(omar->Id())).fileName(),
                 QStringLiteral("2026-03-01 14-05-09 Omar.wav"));

        // Leaving closes her file: both spells, but for the message the decoder still held.
        connection.remove(jane);
        QCOMPARE(recorder.openFiles().keys(), QList<QString>{omar->Id()});
        // Completed on the writer thread, which the caller does not wait for.
        const auto janeBytes = [&] { return QFileInfo(files.value(jane->Id())).size(); };
        // The two spells make 1 s, so 2 * 44100 = 88200 bytes. The lower bound of 79380 allows for
        // one held message of 8820 bytes; the upper one leaves 100 bytes for the file header.
        QTRY_VERIFY2_WITH_TIMEOUT(janeBytes() >= 2 * RATE * 9 / 10 && janeBytes() <= 2 * RATE + 100,
                                  qPrintable(QString::number(janeBytes())), 30000);

        // Logging out ends the session: nothing more is written, Omar's file is complete.
        connection.raise(ConnectionEvent::LOGGED_OUT);
        QVERIFY(recorder.openFiles().isEmpty());
        recorder.audio(live(omar), 1200, toneMessage(500, phase));
        // Still two files: the audio sent after the logout opened no third one.
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);
        QVERIFY(alerts.alerts().isEmpty());
    }

    void nothingIsRecordedWhileTheSettingIsOff()
    {
        const QString folder = dir->filePath(QStringLiteral("off"));
        enable(folder);
        NewsroomPreferences::setRecordingEnabled(false);
        RecordingAlertPresenter alerts;
        FakeReceiverConnection connection;
        OnAirRecorder recorder(clock, alerts);
        recorder.attach(connection);
        qint64 phase = 0;
        recorder.audio(live(FakeReceiverConnection::makeUser(QStringLiteral("7"))), 0,
                       toneMessage(200, phase));
        QVERIFY(recorder.openFiles().isEmpty());
        // The folder itself must not appear either, so creating it has to wait until something is
        // recorded.
        QVERIFY(!QFileInfo::exists(folder));
    }

    void aFolderThatRefusesStopsRecordingWithOneAlert_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder is a file") << QStringLiteral("file");
        QTest::newRow("read-only filesystem") << QStringLiteral("read-only");
        QTest::newRow("full filesystem") << QStringLiteral("full");
    }

    void aFolderThatRefusesStopsRecordingWithOneAlert()
    {
        QFETCH(QString, kind);
        QString folder = dir->filePath(QStringLiteral("target"));
        if (kind == QStringLiteral("file")) {
            // With a plain file at that path, the folder can be neither made nor written into.
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else {
            QVERIFY(QDir().mkpath(folder));
            const bool readOnly = kind == QStringLiteral("read-only");
            // A read-only mount stops root as well, whom permission bits would let through. In the
            // full case the 64 kB are writable at first and run out as audio comes in.
            if (!mountTmpfs(folder, "size=64k", readOnly ? MS_RDONLY : 0))
                QSKIP("mounting a small tmpfs needs the right to mount");
            // Noted at once, so cleanup unmounts it even if a check below ends the test early.
            mounted << folder;
        }
        enable(folder);
        RecordingAlertPresenter alerts;
        FakeReceiverConnection connection;
        const auto jane = FakeReceiverConnection::makeUser(QStringLiteral("7"));
        const auto omar = FakeReceiverConnection::makeUser(QStringLiteral("8"));
        connection.admit(jane);
        connection.admit(omar);
        OnAirRecorder recorder(clock, alerts);
        recorder.attach(connection);

        qint64 phase = 0;
        // Far more than 64 kB of audio, from two users; the caller is never held up.
        for (int i = 0; i < 40; ++i) {
            // Each user sends 40 * 8820 = 352,800 bytes against 65,536 bytes of space, so the full
            // case is certain to run out.
            recorder.audio(live(jane), quint32(i * 100), toneMessage(100, phase));
            recorder.audio(live(omar), quint32(i * 100), toneMessage(100, phase));
        }
        // Writing happens away from the caller, so the failure is told later and the check repeats
        // while events run. Two users are being recorded, yet one alert has to do for both.
        QTRY_COMPARE(alerts.alerts().size(), 1);
        QCOMPARE(alerts.titles(), QStringList{OnAirRecorder::ALERT_TITLE});
        QVERIFY(recorder.isStopped());
        QVERIFY(recorder.openFiles().isEmpty());
        // Still stopped: more audio and time bring no second alert and no file.
        for (int i = 0; i < 5; ++i)
            recorder.audio(live(jane), quint32(4000 + i * 100), toneMessage(100, phase));
        clock.advance(1000);
        // Gives a queued second alert the chance to arrive before it is ruled out.
        QCoreApplication::processEvents();
        QCOMPARE(alerts.alerts().size(), 1);
        QVERIFY(recorder.openFiles().isEmpty());

        // The next session tries again.
        FakeReceiverConnection next;
        // Attaching to a new connection clears the stop, although the folder still refuses: each
        // session finds that out anew.
        recorder.attach(next);
        QVERIFY(!recorder.isStopped());
    }
};

QTEST_GUILESS_MAIN(TestOnAirRecorder)
#include "tst_onairrecorder.moc"
