// tessavo-remote --headless beside tessavo-receiver --headless on one tessavo-sandbox with three
// reporters: the remote mirrors the receiver's list and steers it through its console, and the
// receiver and the reporters show that it followed.
#include "tests/support/BuiltProgram.h"
#include "tests/support/PulseAudioFixture.h"
#include "tests/support/sandbox/SandboxFixture.h"
#include "tests/support/sandbox/SandboxWebApiFixture.h"

#include "shared/net/ChannelProtocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Checks a running receiver and remote from the outside, through what they print. initTestCase
// brings up the sandbox, then the receiver, then the remote, and the test slots run in declaration
// order on that one set, so each inherits the state the one before it left. Commands go into the
// remote's standard input; their effects are looked for in the logged lines of both programs and
// in the sandbox's output. A line count taken before a command keeps earlier output from
// satisfying a wait that starts from it. The receiver quits in the last test, so tests that need
// it must come before.
constexpr int WAIT_MS = 60000;
} // namespace

// One headless program and the lines it logged.
class LoggedProgram
{
public:
    LoggedProgram()
    {
        // A read may bring several lines or half of one. The loop takes the complete ones, and the
        // rest stays in the process's buffer until its newline arrives.
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, [this] {
            while (process.canReadLine())
                lines << QString::fromUtf8(process.readLine()).trimmed();
        });
        // Standard error goes straight to the test's own, so `lines` holds standard output only.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }

    // Index of the first line from `from` on that matches, or -1.
    qsizetype find(const QString& pattern, qsizetype from = 0) const
    {
        // The expression is not anchored and may match anywhere in a line, so callers escape the
        // parentheses around an id.
        const QRegularExpression expression(pattern);
        for (qsizetype i = from; i < lines.size(); ++i) {
            if (expression.match(lines.at(i)).hasMatch())
                return i;
        }
        return -1;
    }
    bool waitFor(const QString& pattern, qsizetype from = 0)
    {
        // qWaitFor runs the event loop between checks, which is what lets the constructor's
        // handler add new lines. A line that is already there ends the wait at once.
        return QTest::qWaitFor([&] { return find(pattern, from) >= 0; }, WAIT_MS);
    }
    void say(const QString& command)
    {
        process.write(command.toUtf8() + '\n');
        process.waitForBytesWritten();
    }
    QString tail() const { return lines.mid(qMax(0, lines.size() - 15)).join('\n'); }

    QProcess process;
    QStringList lines;
};

class TestRemoteSandbox : public QObject
{
    Q_OBJECT

private:
    PulseAudioFixture pulse;
    SandboxFixture sandbox;
    QTemporaryDir folder;
    LoggedProgram receiver;
    LoggedProgram remote;
    QStringList reporterIds; // reporters 1 to 3

    QStringList arguments(const QString& profile) const
    {
        // Both programs read the password file that initTestCase writes, so neither can be started
        // before it exists. The profile name becomes a path in the temporary folder.
        return {"--headless",
                "--config",
                sandbox.configFile(),
                "--profile",
                folder.filePath(profile),
                "--user",
                SandboxWebApiFixture::PRIMARY_USERNAME,
                "--password-file",
                folder.filePath("password")};
    }
    QString failure() const
    {
        const QStringList output = sandbox.output();
        return "receiver said:\n" + receiver.tail() + "\nremote said:\n" + remote.tail() +
               "\nsandbox said:\n" + output.mid(qMax(0, output.size() - 15)).join('\n');
    }
    // `from` is an index into sandbox.output(), not into a program's `lines`. The text is compared
    // literally, unlike the patterns of LoggedProgram.
    bool sandboxSaidSince(qsizetype from, const QString& text)
    {
        return QTest::qWaitFor(
            [&] {
                const QStringList output = sandbox.output();
                for (qsizetype i = from; i < output.size(); ++i) {
                    if (output.at(i).contains(text))
                        return true;
                }
                return false;
            },
            WAIT_MS);
    }
    QString cueStream(int reporter) const
    {
        // Reporters count from 1 and the list from 0: cueStream(1) uses reporterIds.at(0).
        return ChannelProtocol::cueStreamName(sandbox.clientId(), reporterIds.at(reporter - 1));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(pulse.start(440), qPrintable(pulse.error())); // the receiver's cue microphone
        SandboxFixture::Options options;
        options.mode = SandboxFixture::Mode::ChildProcess;
        options.reporters = 3;
        QVERIFY2(sandbox.start(options), qPrintable(sandbox.errorString()));
        // From "  reporter 2: desk (id ab12)" the second group takes "ab12". Ids are stored in the
        // order printed, and the tests rely on that order being reporter 1, 2, 3.
        static const QRegularExpression reporterLine("^  reporter (\\d): .* \\(id (\\w+)\\)");
        for (const QString& line : sandbox.output()) {
            const auto m = reporterLine.match(line);
            if (m.hasMatch())
                reporterIds << m.captured(2);
        }
        // Later tests index this list up to 2 without a check. A failure here makes Qt Test skip
        // them all.
        QCOMPARE(reporterIds.size(), 3);

        QFile password(folder.filePath("password"));
        QVERIFY(password.open(QIODevice::WriteOnly));
        // The permissions are narrowed while the file is still empty, before the password goes in.
        QVERIFY(password.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        password.write(SandboxWebApiFixture::PRIMARY_PASSWORD.toUtf8() + '\n');
        password.close();

        const QString receiverProgram = builtProgram("tessavo-receiver");
        const QString remoteProgram = builtProgram("tessavo-remote");
        QVERIFY2(!receiverProgram.isEmpty() && !remoteProgram.isEmpty(),
                 "tessavo-receiver or tessavo-remote was not found");
        receiver.process.start(receiverProgram, arguments("receiver"));
        QVERIFY2(receiver.process.waitForStarted(), qPrintable(receiver.process.errorString()));
        // The remote starts only after the receiver has logged all three ids, so there is a full
        // list to mirror from the beginning.
        for (const QString& id : reporterIds)
            QVERIFY2(receiver.waitFor(QString("admitted: .* \\(%1\\)").arg(id)),
                     qPrintable(failure()));

        remote.process.start(remoteProgram, arguments("remote"));
        QVERIFY2(remote.process.waitForStarted(), qPrintable(remote.process.errorString()));
    }

    void remoteListsTheReceiversThreeReporters()
    {
        // These waits search from the first line, because the remote may have logged the entries
        // before this test began.
        for (const QString& id : reporterIds)
            QVERIFY2(remote.waitFor(QString("listed: .* \\(%1\\)").arg(id)), qPrintable(failure()));
        QVERIFY2(remote.waitFor("status: Connected & Streaming!"), qPrintable(failure()));
        // The first admitted is on air at the receiver and so in the remote's list.
        QVERIFY2(remote.waitFor(QString("slots: .*\\(%1\\) on air").arg(reporterIds.at(0))),
                 qPrintable(failure()));
        // The remote signs in with the same account and keeps a profile of its own.
        QVERIFY(QFileInfo(folder.filePath("remote")).isDir());
    }

    void remoteMakesTheSecondActive()
    {
        const QString second = reporterIds.at(1);
        // With 30 lines logged so far, only index 30 and later can count as the answer to the
        // command.
        const qsizetype from = receiver.lines.size();
        remote.say("activate " + second);
        QVERIFY2(receiver.waitFor(QString("on air: .* \\(%1\\)").arg(second), from),
                 qPrintable(failure()));
        // The reporter may learn of the change later than the receiver logs it, so its status is
        // asked for repeatedly. Reporter 1 is then checked once, as only one of the two may be on
        // air.
        QVERIFY2(
            QTest::qWaitFor(
                [&] { return sandbox.command("reporter 2 status").join('\n').contains("on air"); },
                WAIT_MS),
            qPrintable(sandbox.command("reporter 2 status").join('\n')));
        QVERIFY(!sandbox.command("reporter 1 status").join('\n').contains("on air"));
        QVERIFY2(remote.waitFor(QString("slots: .*\\(%1\\) on air").arg(second)),
                 qPrintable(failure()));
    }

    void remoteSwitchesACueOffAndOn()
    {
        // Two start points are needed, since the sandbox's output and the remote's lines are
        // separate lists.
        qsizetype from = sandbox.output().size();
        qsizetype remoteFrom = remote.lines.size();
        remote.say("cue off " + reporterIds.at(0));
        QVERIFY2(sandboxSaidSince(from, QString("\"%1\" unpublished").arg(cueStream(1))),
                 qPrintable(failure()));
        // A comma or the line's end must follow the id directly, so "(ab12) cue" does not match
        // and "(ab12)," does. This also needs reporter 1 to be off air, which the previous test
        // saw to.
        QVERIFY2(
            remote.waitFor(QString("slots: .*\\(%1\\)(,|$)").arg(reporterIds.at(0)), remoteFrom),
            qPrintable(failure()));

        // Both start points are taken again, so nothing logged before the cue was switched off can
        // pass for its return.
        from = sandbox.output().size();
        remoteFrom = remote.lines.size();
        remote.say("cue on " + reporterIds.at(0));
        QVERIFY2(sandboxSaidSince(from, QString("\"%1\" published").arg(cueStream(1))),
                 qPrintable(failure()));
        QVERIFY2(remote.waitFor(QString("slots: .*\\(%1\\) cue(,|$)").arg(reporterIds.at(0)),
                                remoteFrom),
                 qPrintable(failure()));
    }

    void remoteDisconnectsAReporter()
    {
        // Reporter 3 is the one that no earlier test has sent a command about.
        const QString third = reporterIds.at(2);
        const qsizetype from = receiver.lines.size();
        remote.say("disconnect " + third);
        QVERIFY2(receiver.waitFor(QString("removed: .* \\(%1\\)").arg(third), from),
                 qPrintable(failure()));
        QVERIFY2(remote.waitFor(QString("removed: .* \\(%1\\)").arg(third)), qPrintable(failure()));
        QVERIFY2(sandbox.waitForOutput(QString("(%1): was removed").arg(third)),
                 qPrintable(sandbox.output().join('\n')));
    }

    void remoteShowsNoReceiverAfterTheReceiverQuits()
    {
        const qsizetype from = remote.lines.size();
        // On Unix this sends SIGTERM. Exit code 0 then requires the receiver to shut down in order
        // rather than die from the signal.
        receiver.process.terminate();
        QVERIFY2(receiver.process.waitForFinished(WAIT_MS), qPrintable(failure()));
        QCOMPARE(receiver.process.exitCode(), 0);
        // The result is kept so that the logs can be printed before QVERIFY leaves the function.
        const bool told = remote.waitFor("no receiver: No Receiver Found!", from);
        if (!told)
            qWarning().noquote() << failure(); // longer than a failure message may be
        QVERIFY(told);
        QCOMPARE(remote.process.state(), QProcess::Running);
    }

    void cleanupTestCase()
    {
        // A program that never started, or the receiver after the last test, is not running and is
        // skipped. The sandbox stops only after both programs have ended.
        for (LoggedProgram* running : {&remote, &receiver}) {
            if (running->process.state() == QProcess::NotRunning)
                continue;
            running->process.terminate();
            if (!running->process.waitForFinished(10000)) {
                running->process.kill();
                running->process.waitForFinished();
            }
        }
        sandbox.stop();
        pulse.stop();
    }
};

QTEST_GUILESS_MAIN(TestRemoteSandbox)
#include "tst_remote_sandbox.moc"
