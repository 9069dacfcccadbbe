/*
 * Checks the microphone and storage permission checks against a fake microphone, a temporary
 * folder and a presenter that records alerts. A check returns true when its callback has already
 * run. A false result may mean a refusal, which brings an alert, or a question still open, in
 * which case the callback can follow later. Wrong arguments are a third case: they throw and show
 * nothing.
 */
#include "shared/controls/PermissionUtils.h"
#include "shared/utils/ProgrammingError.h"
#include "tests/support/FakeMicrophone.h"
#include "tests/support/RecordingAlertPresenter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// The permission checks: the callback runs once granted; refusals show the alert instead.
class TestPermissionUtils : public QObject
{
    Q_OBJECT

private slots:
    void microphoneOutcomes_data()
    {
        using P = IMicrophone::Permission;
        // QFETCH has to name the same type as addColumn; the alias P and the full name used in the
        // test are one type.
        QTest::addColumn<P>("initial");
        QTest::addColumn<bool>("answerGiven");
        QTest::addColumn<P>("answer");
        QTest::addColumn<bool>("returned");
        QTest::addColumn<int>("callbacks");
        QTest::addColumn<int>("alerts");
        QTest::newRow("already granted: callback before returning true")
            << P::Granted << false << P::Granted << true << 1 << 0;
        QTest::newRow("refused: false, the alert, never the callback")
            << P::Denied << true << P::Denied << false << 0 << 1;
        // The return value is false although permission is granted in the end, because at the time
        // of the call there was no answer. Callers must leave the work to the callback.
        QTest::newRow("asked, then granted: the callback later")
            << P::Unknown << true << P::Granted << false << 1 << 0;
        // The answer column is not used in this row, since no answer is given.
        QTest::newRow("asked, no answer yet: nothing")
            << P::Unknown << false << P::Granted << false << 0 << 0;
    }
    void microphoneOutcomes()
    {
        QFETCH(IMicrophone::Permission, initial);
        QFETCH(bool, answerGiven);
        QFETCH(IMicrophone::Permission, answer);
        QFETCH(bool, returned);
        QFETCH(int, callbacks);
        QFETCH(int, alerts);
        RecordingAlertPresenter presenter;
        PermissionUtils permissions(presenter);
        FakeMicrophone microphone;
        microphone.setPermission(initial);
        int called = 0;
        bool ranBeforeReturn = false;
        const bool result = permissions.checkMicrophonePermission(&microphone, [&] { ++called; });
        // Read before any answer is sent, so it tells a callback run inside the check from one
        // that came later. It must match the returned value in each row.
        ranBeforeReturn = called > 0;
        QCOMPARE(result, returned);
        QCOMPARE(ranBeforeReturn, returned);
        if (answerGiven)
            microphone.setPermission(answer);
        // A second answer is not heard again.
        if (answerGiven)
            microphone.setPermission(answer);
        // The answer has been sent twice by now. A count of 1 shows that the check stopped
        // listening after the first, and in the refused row there is likewise a single alert.
        QCOMPARE(called, callbacks);
        QCOMPARE(presenter.alerts().size(), alerts);
        // Rows without an alert must skip this part, because first() needs a list that is not
        // empty.
        if (alerts) {
            const AlertRequest& alert = presenter.alerts().first().request;
            QCOMPARE(alert.title, u"Permission error"_s);
            QCOMPARE(alert.text, u"Microphone permission is required to use this app. Please check "
                                 "permissions for this application in your device settings"_s);
            QCOMPARE(alert.buttons.size(), 1);
            QCOMPARE(alert.buttons.first(), u"Ok"_s);
        }
    }

    void storagePermission()
    {
        RecordingAlertPresenter presenter;
        PermissionUtils permissions(presenter);
        QTemporaryDir dir;
        int called = 0;
        // The folder exists and can be written, so the callback has run by the time the check
        // returns true, just as with a microphone already granted.
        QVERIFY(permissions.checkFilePermission(dir.filePath(u"session.log"_s), [&] { ++called; }));
        QCOMPARE(called, 1);
        // A file in a folder that does not exist cannot be written: the storage alert.
        QVERIFY(!permissions.checkFilePermission(dir.filePath(u"missing/folder/x.log"_s),
                                                 [&] { ++called; }));
        QCOMPARE(called, 1);
        QCOMPARE(presenter.alerts().size(), 1);
        QCOMPARE(presenter.alerts().first().request.text,
                 u"Storage permission is required to use this feature. Please check "
                 "permissions for this application in your device settings"_s);
    }

    void missingArgumentsFailAtOnce()
    {
        RecordingAlertPresenter presenter;
        PermissionUtils permissions(presenter);
        FakeMicrophone microphone;
        // Runs the call and gives back the text of the ProgrammingError, or an empty string if
        // none was thrown. A missing exception therefore shows up as a failed comparison.
        auto message = [](auto&& call) {
            try {
                call();
            } catch (const ProgrammingError& error) {
                return QString::fromUtf8(error.what());
            }
            return QString();
        };
        // Each call has one wrong argument and otherwise valid ones, so the message does not
        // depend on the order in which the arguments are checked. The {} here is an empty
        // callback, and further down an empty path.
        QCOMPARE(message([&] { permissions.checkMicrophonePermission(&microphone, {}); }),
                 u"Error: callback may not be null!"_s);
        QCOMPARE(message([&] { permissions.checkMicrophonePermission(nullptr, [] {}); }),
                 u"Error: microphone may not be null!"_s);
        QCOMPARE(message([&] { permissions.checkFilePermission({}, [] {}); }),
                 u"Error: file cannot be null!"_s);
        // Mistakes in the calling code are reported by the exception alone and put no alert in
        // front of the user.
        QCOMPARE(presenter.alerts().size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestPermissionUtils)
#include "tst_permissionutils.moc"
