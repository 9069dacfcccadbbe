// tessavo-remote --headless beside tessavo-receiver --headless on one tessavo-sandbox with three
// reporters: the remote mirrors the receiver's list and steers it through its console, and the
// receiver and the reporters show that it followed.
#include "tests/support/PulseAudioFixture.h"
#include "tests/support/sandbox/HeadlessProgram.h"
#include "tests/support/sandbox/SandboxFixture.h"

#include "shared/net/ChannelProtocol.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {
// Upper bound in ms for the waits here. They end as soon as their condition holds, so only a
// failing run takes this long.
constexpr int WAIT_MS = 60000;
} // namespace

// Drives real receiver and remote processes against one sandbox and reads their output to see what
// happened. Qt Test runs the slots in declaration order, and they share the processes and the
// state left behind: the second reporter goes on air, the first one's cue is switched, the third
// is removed, and the receiver quits last. A slot moved or run alone may find a different state.
class TestRemoteSandbox : public QObject
{
    Q_OBJECT

private:
    PulseAudioFixture pulse;
    SandboxFixture sandbox;
    HeadlessProgram receiver{"tessavo-receiver"};
    HeadlessProgram remote{"tessavo-remote"};
    QStringList reporterIds; // reporters 1 to 3

    // Joins the logs of all three sides for a failed check. Of the sandbox output only the last 15
    // lines are kept: 40 lines start at index 25, while 4 lines give -11, which qMax raises to 0.
    QString failure() const
    {
        const QStringList output = sandbox.output();
        return "receiver said:\n" + receiver.tail() + "\nremote said:\n" + remote.tail() +
               "\nsandbox said:\n" + output.mid(qMax(0, output.size() - 15)).join('\n');
    }
    // Fetches the output anew at each poll, so lines that arrive during the wait count too. The
    // text is matched as a plain substring, not as a pattern.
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
    // Reporters count from 1 as in the sandbox commands, so cueStream(1) reads index 0. Valid only
    // once initTestCase has filled the ids.
    QString cueStream(int reporter) const
    {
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
        reporterIds = sandbox.reporterIds();
        // Later slots index up to at(2) without checking, so a wrong count must stop the run here.
        QCOMPARE(reporterIds.size(), 3);

        QVERIFY2(receiver.start(sandbox), qPrintable(receiver.errorString()));
        for (const QString& id : reporterIds)
            QVERIFY2(receiver.waitFor(QString("admitted: .* \\(%1\\)").arg(id)),
                     qPrintable(failure()));

        QVERIFY2(remote.start(sandbox), qPrintable(remote.errorString()));
    }

    void remoteListsTheReceiversThreeReporters()
    {
        for (const QString& id : reporterIds)
            QVERIFY2(remote.waitFor(QString("listed: .* \\(%1\\)").arg(id)), qPrintable(failure()));
        QVERIFY2(remote.waitFor("status: Connected & Streaming!"), qPrintable(failure()));
        // The first admitted is on air at the receiver and so in the remote's list.
        QVERIFY2(remote.waitFor(QString("slots: .*\\(%1\\) on air").arg(reporterIds.at(0))),
                 qPrintable(failure()));
        // The remote signs in with the same account and keeps a profile of its own.
        QVERIFY(QFileInfo(remote.profileFolder()).isDir());
    }

    void remoteMakesTheSecondActive()
    {
        const QString second = reporterIds.at(1);
        // Taken before the command is sent, so that an older line cannot pass for the answer to
        // it.
        const qsizetype from = receiver.lines.size();
        remote.say("activate " + second);
        QVERIFY2(receiver.waitFor(QString("on air: .* \\(%1\\)").arg(second), from),
                 qPrintable(failure()));
        // The status is asked again at each poll, since the reporter may follow later than the
        // receiver's own line.
        QVERIFY2(
            QTest::qWaitFor(
                [&] { return sandbox.command("reporter 2 status").join('\n').contains("on air"); },
                WAIT_MS),
            qPrintable(sandbox.command("reporter 2 status").join('\n')));
        // Checked once without a wait: reporter 1 must be off air by the time reporter 2 says it
        // is on.
        QVERIFY(!sandbox.command("reporter 1 status").join('\n').contains("on air"));
        QVERIFY2(remote.waitFor(QString("slots: .*\\(%1\\) on air").arg(second)),
                 qPrintable(failure()));
    }

    void remoteSwitchesACueOffAndOn()
    {
        qsizetype from = sandbox.output().size();
        qsizetype remoteFrom = remote.lines.size();
        remote.say("cue off " + reporterIds.at(0));
        QVERIFY2(sandboxSaidSince(from, QString("\"%1\" unpublished").arg(cueStream(1))),
                 qPrintable(failure()));
        // The closing parenthesis must be followed by a comma or the line's end, so an entry
        // ending in "cue" or "on air" does not match. This relies on the first reporter having
        // gone off air in the slot before.
        QVERIFY2(
            remote.waitFor(QString("slots: .*\\(%1\\)(,|$)").arg(reporterIds.at(0)), remoteFrom),
            qPrintable(failure()));

        // Both marks are taken again, or lines from before this command could satisfy the checks.
        from = sandbox.output().size();
        remoteFrom = remote.lines.size();
        remote.say("cue on " + reporterIds.at(0));
        // The quote and space before "published" keep an "unpublished" line from matching.
        QVERIFY2(sandboxSaidSince(from, QString("\"%1\" published").arg(cueStream(1))),
                 qPrintable(failure()));
        QVERIFY2(remote.waitFor(QString("slots: .*\\(%1\\) cue(,|$)").arg(reporterIds.at(0)),
                                remoteFrom),
                 qPrintable(failure()));
    }

    void remoteDisconnectsAReporter()
    {
        const QString third = reporterIds.at(2);
        const qsizetype from = receiver.lines.size();
        remote.say("disconnect " + third);
        QVERIFY2(receiver.waitFor(QString("removed: .* \\(%1\\)").arg(third), from),
                 qPrintable(failure()));
        QVERIFY2(remote.waitFor(QString("removed: .* \\(%1\\)").arg(third)), qPrintable(failure()));
        QVERIFY2(sandbox.waitForOutput(QString("(%1): was removed").arg(third)),
                 qPrintable(sandbox.output().join('\n')));
    }

    // Has to stay the last test, because it ends the receiver the others need.
    void remoteShowsNoReceiverAfterTheReceiverQuits()
    {
        const qsizetype from = remote.lines.size();
        receiver.process.terminate();
        QVERIFY2(receiver.process.waitForFinished(WAIT_MS), qPrintable(failure()));
        // On Unix terminate() sends SIGTERM, so the receiver has to handle it and exit by itself
        // with 0.
        QCOMPARE(receiver.process.exitCode(), 0);
        const bool told = remote.waitFor("no receiver: No Receiver Found!", from);
        if (!told)
            qWarning().noquote() << failure(); // longer than a failure message may be
        // QVERIFY leaves the slot on failure, so the logs are printed before it.
        QVERIFY(told);
        QCOMPARE(remote.process.state(), QProcess::Running);
    }

    void cleanupTestCase()
    {
        // Both programs end before the sandbox they are connected to. Qt Test also calls this
        // after a failed initTestCase, so either may never have started.
        for (HeadlessProgram* running : {&remote, &receiver}) {
            if (running->process.state() == QProcess::NotRunning)
                continue;
            running->process.terminate();
            if (!running->process.waitForFinished(10000)) {
                // After ten seconds without an end the process is killed, and the second wait
                // collects it.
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
