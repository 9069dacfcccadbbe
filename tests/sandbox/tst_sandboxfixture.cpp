#include "RtmpTestParty.h"

#include "tests/support/sandbox/SandboxFixture.h"

#include "platform/time/SystemClock.h"

#include <QObject>
#include <QTest>

// Two in-process sandboxes side by side, each on a loopback address of its own, as the
// integration tests of other parts use them.
class TestSandboxFixture : public QObject
{
    Q_OBJECT
private slots:
    void twoSandboxesSideBySide()
    {
        SandboxFixture first;
        SandboxFixture second;
        SandboxFixture::Options options;
        options.reporters = 1;
        QVERIFY2(first.start(options), qPrintable(first.errorString()));
        QVERIFY2(second.start(options), qPrintable(second.errorString()));
        QVERIFY(first.address() != second.address());
        QCOMPARE(first.webApiUrl().host(), first.address());

        // Each has its own reporter on its own media server.
        SystemClock clock;
        for (SandboxFixture* sandbox : {&first, &second}) {
            RtmpTestParty receiver(clock, sandbox->rtmpUrl());
            QTRY_VERIFY(receiver.isConnected());
            IRemoteSharedObject* control = receiver.join("Tessavo-channelControl-31");
            QTRY_COMPARE(control->data().value("strChannelControl"), QVariant("AUTH 57"));
            QTRY_VERIFY(sandbox->command("status").join('\n').contains(
                "stream Tessavo-Live-31-57: published, 0 playing"));
        }
        QCOMPARE(first.command("reporter 1 leave").last(), "ok");
        QVERIFY(first.waitForOutput("reporter 1 (57): left"));
        QVERIFY(!second.output().join('\n').contains("left"));

        first.stop();
        RtmpTestParty late(clock, first.rtmpUrl());
        QTRY_VERIFY(!late.statuses.isEmpty());
        QVERIFY(!late.isConnected());
    }
};

QTEST_GUILESS_MAIN(TestSandboxFixture)
#include "tst_sandboxfixture.moc"
