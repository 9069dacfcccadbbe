// What the home screen tells the operator about the air, on the real path: the receiver's
// connection playing on a private PulseAudio, its home screen's view model, the sandbox's
// reporters going silent, leaving and dropping their keep-alives.
#include "tests/support/FakeFrameClock.h"
#include "tests/support/FakeMainWindow.h"
#include "tests/support/FakeNotifier.h"
#include "tests/support/receiver/ReceiverSandboxFixture.h"
#include "tests/support/sandbox/SandboxSignIn.h"

#include "platform/audio/MediaRtmpFactory.h"
#include "receiver/Preferences.h"
#include "receiver/controls/ConnectionRowModel.h"
#include "receiver/models/ChannelSlot.h"
#include "receiver/net/ReceiverConnection.h"
#include "receiver/services/LostAudioNotifier.h"
#include "receiver/services/NewsroomOutputs.h"
#include "receiver/views/HomeViewModel.h"
#include "sandbox/SandboxApp.h"
#include "sandbox/reporters/SimulatedReporter.h"
#include "shared/net/ChannelProtocol.h"
#include "shared/utils/ServiceLocator.h"

#include <QElapsedTimer>
#include <QTest>

namespace CP = ChannelProtocol;

namespace {

constexpr int LONG_WAIT_MS = 60000;

} // namespace

class TestOnAirWatch : public QObject, private ReceiverSandboxFixture
{
    Q_OBJECT

private:
    std::unique_ptr<NewsroomOutputs> outputs;
    std::unique_ptr<MediaRtmpFactory> rtmp;
    std::unique_ptr<ReceiverConnection> connection;
    FakeFrameClock frames;
    FakeMainWindow window;
    FakeNotifier notifier;
    std::unique_ptr<LostAudioNotifier> lostAudio;
    std::unique_ptr<HomeViewModel> home;
    std::vector<std::unique_ptr<ConnectionRowModel>> rows;
    QElapsedTimer sinceFrame;

    // Waits on the real clock, drawing the screen's frames meanwhile as a window would.
    bool framesUntil(const std::function<bool()>& condition, int timeoutMs = LONG_WAIT_MS)
    {
        QElapsedTimer waited;
        waited.start();
        while (!condition()) {
            if (waited.hasExpired(timeoutMs))
                return false;
            QTest::qWait(16);
            frames.frame(double(sinceFrame.restart()) / 1000);
        }
        return true;
    }

    bool reportersAdmitted(int count) const
    {
        return ReceiverSandboxFixture::reportersAdmitted(*connection, count);
    }
    ConnectionRowModel& row(int index)
    {
        while (int(rows.size()) <= index) {
            rows.push_back(std::make_unique<ConnectionRowModel>());
            rows.back()->setList(home->connections());
            rows.back()->setIndex(int(rows.size()) - 1);
        }
        return *rows.at(size_t(index));
    }
    qsizetype messagesTo(int index) const
    {
        return sandbox->output()
            .filter(u"reporter %1 ("_qs.arg(index + 1))
            .filter(u"message from the receiver: \"Stopped receiving incoming audio"_qs)
            .size();
    }
    double incomingLevel() const { return home->incomingMeter()->volume(); }

    // The primary receiver signed in to the sandbox, its home screen built on its connection,
    // and the reporters admitted and the first on air and heard.
    void startOnAir()
    {
        const SandboxSignIn account = SandboxSignIn::signIn(u"newsroom"_qs, u"sandbox-newsroom"_qs);
        QVERIFY(account.client && account.client->Region());

        connection = makeConnection(*rtmp);
        connection->blnPrimaryReceiver = true;
        ServiceLocator::addService<IReceiverConnection>(connection.get());
        ServiceLocator::addService<LostAudioNotifier>(lostAudio.get());
        home = std::make_unique<HomeViewModel>(ScreenContext{clock, frames, *alerts, webApi});
        QVERIFY(home->built());
        connection->connect(account.user, account.client);
        sinceFrame.start();
        QVERIFY(framesUntil([&] { return reportersAdmitted(3); }));
        QVERIFY(reporter(0).isOnAir());
        // Heard: the delay is measured and the meter follows the reporter's level.
        QVERIFY(framesUntil([&] {
            const auto active = connection->activeChannelSlot();
            return active && active->numDelay() > 0 && incomingLevel() > 0;
        }));
        QVERIFY(!home->noAudioWarning());
        QVERIFY(row(0).delayText().startsWith(u"Delay: "_qs));
    }

private slots:
    void initTestCase() { QVERIFY2(startSoundServer(), qPrintable(failure())); }

    void init()
    {
        QVERIFY2(startSandbox(3), qPrintable(failure()));
        outputs = std::make_unique<NewsroomOutputs>(clock);
        rtmp = std::make_unique<MediaRtmpFactory>(clock, outputs->programme());
        // Out of sight, so the lost audio is also a desktop notification.
        window.visible = false;
        notifier.shown.clear();
        lostAudio = std::make_unique<LostAudioNotifier>(window, notifier);
    }

    void cleanup()
    {
        rows.clear();
        home.reset();
        ServiceLocator::removeService<IReceiverConnection>();
        ServiceLocator::removeService<LostAudioNotifier>();
        if (connection)
            connection->dispose();
        connection.reset();
        lostAudio.reset();
        stopSandbox();
        rtmp.reset();
        outputs.reset();
    }

    void aSilentReporterOnAirRaisesTheWarningOnce()
    {
        startOnAir();
        QVERIFY(sandbox->command(u"reporter all silent"_qs).contains(u"ok"_qs));
        QElapsedTimer silent;
        silent.start();
        // The last audio plays out, then nothing is queued: the delay is 0.
        QVERIFY(
            framesUntil([&] { return connection->activeChannelSlot()->numDelay() <= 0; }, 5000));
        const qint64 drainedMs = silent.elapsed();
        QVERIFY(framesUntil([&] { return home->noAudioWarning(); }, 15000));
        const qint64 raisedMs = silent.elapsed();
        qInfo() << "delay at 0 after" << drainedMs << "ms, warning after" << raisedMs << "ms";
        // Five seconds of nothing played raise it.
        QVERIFY2(raisedMs - drainedMs >= 4900 && raisedMs - drainedMs < 6500,
                 qPrintable(QString::number(raisedMs - drainedMs)));
        QCOMPARE(home->incomingMeter()->styleName(), ReceiverVUMeterModel::ERROR_STYLE_NAME);
        QCOMPARE(incomingLevel(), 0.0);
        QCOMPARE(row(0).delayText(), u"No Incoming Audio"_qs);
        QVERIFY(framesUntil([&] { return messagesTo(0) >= 1; }, 10000));
        QCOMPARE(notifier.shown.size(), 1);
        // Up while the silence lasts, and said once.
        QVERIFY(!framesUntil([&] { return !home->noAudioWarning(); }, 2000));
        QCOMPARE(messagesTo(0), 1);
        QCOMPARE(notifier.shown.size(), 1);

        // Audio back takes it down; the meter moves again.
        QVERIFY(sandbox->command(u"reporter all sound"_qs).contains(u"ok"_qs));
        QVERIFY(framesUntil([&] { return !home->noAudioWarning() && incomingLevel() > 0; }, 10000));
        QCOMPARE(home->incomingMeter()->styleName(), QString());
        QVERIFY(row(0).delayText().startsWith(u"Delay: "_qs));
    }

    void theReporterOnAirLeavingZeroesTheMeter()
    {
        startOnAir();
        // The others drop first and stay as dead lines (time-outs are off).
        for (const QString& n : {u"2"_qs, u"3"_qs})
            QVERIFY(sandbox->command(u"reporter "_qs + n + u" leave"_qs).contains(u"ok"_qs));
        QVERIFY(framesUntil([&] { return incomingLevel() > 0; }));
        QVERIFY(sandbox->command(u"reporter 1 leave"_qs).contains(u"ok"_qs));
        QElapsedTimer left;
        left.start();
        QVERIFY(framesUntil([&] { return incomingLevel() == 0; }, 5000));
        const qint64 zeroAfterMs = left.elapsed();
        qInfo() << "meter at 0" << zeroAfterMs << "ms after the reporter on air left";
        QVERIFY2(zeroAfterMs < 1000, qPrintable(QString::number(zeroAfterMs)));
        // A dead line goes on air in its place: it delivers nothing, so the meter stays at 0
        // and the warning comes.
        QVERIFY(framesUntil([&] { return !reporter(0).isAdmitted(); }));
        QVERIFY(framesUntil([&] { return home->noAudioWarning(); }, 15000));
        QCOMPARE(incomingLevel(), 0.0);
    }

    void aWaitingReporterWhoDropsShowsAStaleLine()
    {
        Preferences::setKeepaliveFrequency(1);
        Preferences::setKeepaliveTimeout(4);
        startOnAir();
        QVERIFY(sandbox->command(u"reporter 3 nokeepalive"_qs).contains(u"ok"_qs));
        QVERIFY(framesUntil([&] { return row(2).stale(); }, 20000));
        QVERIFY2(row(2).delayText().startsWith(u"No contact for "_qs),
                 qPrintable(row(2).delayText()));
        QVERIFY(!row(0).stale());
        QVERIFY(!row(1).stale());
        QCOMPARE(connection->vChannelSlots().size(), 3);
        // It can still go on air, and its keep-alive back ends the mark.
        connection->activateIncomingStream(connection->vConnectedUsers().at(2));
        QVERIFY(framesUntil([&] { return reporter(2).isOnAir(); }));
        QVERIFY(sandbox->command(u"reporter 3 keepalive"_qs).contains(u"ok"_qs));
        QVERIFY(framesUntil([&] { return !row(2).stale(); }, 10000));
        QVERIFY(framesUntil([&] { return row(2).delayText().startsWith(u"Delay: "_qs); }));
    }

    void theCueMeterRunsWhileACueGoesOut()
    {
        startOnAir();
        // Every reporter's cue goes out from the newsroom's tone microphone.
        QVERIFY(framesUntil([&] {
            return connection->outgoingStreamCount() == 3 && home->outgoingMeter()->volume() > 0;
        }));
        const auto users = connection->vConnectedUsers();
        connection->deactivateOutgoingStream(users.at(0));
        QVERIFY(framesUntil([&] { return connection->outgoingStreamCount() == 2; }));
        QVERIFY(!framesUntil([&] { return !home->outgoingMeter()->isSampling(); }, 500));
        QVERIFY(home->outgoingMeter()->volume() > 0);
        connection->deactivateOutgoingStream(users.at(1));
        // The last cue user leaves: the meter stops with the stream.
        connection->disconnectUser(users.at(2));
        QVERIFY(framesUntil([&] { return connection->vChannelSlots().size() == 2; }, 20000));
        QVERIFY(framesUntil([&] { return !home->outgoingMeter()->isSampling(); }, 2000));
        QCOMPARE(home->outgoingMeter()->volume(), 0.0);
    }
};

QTEST_GUILESS_MAIN(TestOnAirWatch)
#include "tst_onair_watch.moc"
