// What the remote home screen does, without its QML: rows, meters, alerts, menus, status.
#include "RemoteHomeFixture.h"
#include "tests/support/FakeTrayService.h"

#include "shared/utils/ServiceLocator.h"

#include <QSignalSpy>

#include <cmath>
#include <limits>

using H = RemoteConnectionHarness;

namespace {
QStringList texts(const QList<HomeMenuEntry>& entries)
{
    QStringList list;
    for (const HomeMenuEntry& entry : entries) {
        if (entry.enabled)
            list << entry.text;
    }
    return list;
}
} // namespace

// Each test starts from a fresh RemoteHomeFixture, plays the receiver's part by writing channel
// properties through f->h, and then reads the view model's rows, meters, menus and status. Row
// presses go the other way and are checked in what the remote wrote to the server. Meters are read
// after a frame has been run by hand, so the tests need no real timing.
class TestRemoteHomeViewModel : public QObject
{
    Q_OBJECT

private:
    // Rebuilt for each test. Tests that need other start conditions assign a new fixture and start
    // it themselves, because init() has already started this one with the defaults.
    std::unique_ptr<RemoteHomeFixture> f;
    // The service locator gets this object's address, so it lives as long as the test object. It
    // gathers calls across tests, hence the clearing in cleanup().
    FakeTrayService tray;

private slots:
    void init()
    {
        f = std::make_unique<RemoteHomeFixture>();
        QVERIFY(f->start());
    }
    void cleanup()
    {
        // The fixture goes first, so its teardown still runs while the tray service is registered.
        f.reset();
        ServiceLocator::removeService<ISystemTrayService>();
        tray.calls.clear();
    }

    void titleAndStatusLine()
    {
        QCOMPARE(f->model->title(), u"Tessavo Remote"_qs);
        QCOMPARE(f->model->status(),
                 u"Waiting for incoming connection...  |  Remote control socket disabled"_qs);
        // Admitting a reporter changes the part before the bar; the socket part stays the same.
        QVERIFY(f->receiverAllows({H::ADA}));
        QCOMPARE(f->model->status(),
                 u"Connected & Streaming!  |  Remote control socket disabled"_qs);
    }

    void nobodyConnectedShowsTwoEmptyRows()
    {
        // The list is filled up to two rows, so an empty home screen still has rows to press. A
        // row's number is its index plus one.
        QCOMPARE(f->rowCount(), 2);
        for (int i = 0; i < 2; ++i) {
            ConnectionRowModel* row = f->row(i);
            QVERIFY(!row->hasSlot());
            QCOMPARE(row->number(), QString::number(i + 1));
            QCOMPARE(row->name(), u"Empty"_qs);
            QCOMPARE(row->delayText(), QString());
            QVERIFY(!row->tapToSelect());
            QCOMPARE(row->styleName(), ConnectionRowModel::STYLE_INACTIVE);
            // Presses on an empty row do nothing.
            row->pressTX();
            row->pressMute();
            row->pressClose();
        }
        f->row(1)->tap();
        // No write at all shows that none of the presses reached the server, and -1 stands for no
        // selected row.
        QVERIFY(f->h.remoteWrites().isEmpty());
        QCOMPARE(f->selectedRow(), -1);
    }

    void rowsFollowTheSlotsAndGrowPastTwo()
    {
        // Two is a minimum, not a limit: a third reporter adds a third row, in the order of
        // admission.
        QVERIFY(f->receiverAllows({H::ADA, H::BEN, H::CLEO}));
        QCOMPARE(f->rowCount(), 3);
        QCOMPARE(f->row(0)->name(), u"Ada Field"_qs);
        QCOMPARE(f->row(2)->name(), u"Cleo Field"_qs);
        // The first is on air (its slot was activated), the others hear the cue.
        QCOMPARE(f->selectedRow(), 0);
        QCOMPARE(f->row(0)->styleName(), ConnectionRowModel::STYLE_ACTIVE);
        QVERIFY(f->row(1)->txOn());
        QCOMPARE(f->row(1)->delayText(), u"Ready"_qs);

        // The receiver removes Ben: the list closes up and Cleo is number 2.
        f->h.field(CP::PROPERTY_CHANNEL_CONTROL, CP::command(CP::COMMAND_REMOVE, H::BEN));
        // Numbers come from the position, not from the reporter: Cleo moves from index 2 to index
        // 1 and her number goes from 3 to 2. Two reporters remain, so no empty row is added.
        QCOMPARE(f->rowCount(), 2);
        QCOMPARE(f->row(1)->name(), u"Cleo Field"_qs);
        QCOMPARE(f->row(1)->number(), u"2"_qs);
    }

    void rowPressesAndTapsSteerTheReceiver()
    {
        QVERIFY(f->receiverAllows({H::ADA, H::BEN}));
        ConnectionRowModel* ben = f->row(1);
        // The cue must be on here, or the first press below would switch it on instead of off.
        QVERIFY(ben->txOn());

        ben->pressTX(); // on -> off
        // A press takes effect by way of the server, so its properties are read after settling.
        f->h.server.settle();
        QVERIFY(!f->h.active(CP::PROPERTY_ACTIVE_OUTGOING).toString().contains(H::cue(H::BEN)));
        QVERIFY(!ben->txOn());
        // Pressing the cue does not put Ben on air.
        QCOMPARE(f->h.active(CP::PROPERTY_ACTIVE_INCOMING).toString(), H::ADA);
        ben->pressTX(); // off -> on
        f->h.server.settle();
        QVERIFY(f->h.active(CP::PROPERTY_ACTIVE_OUTGOING).toString().contains(H::cue(H::BEN)));
        QVERIFY(ben->txOn());

        ben->tap();
        f->h.server.settle();
        // The whole value is compared: a tap replaces Ada with Ben rather than adding him beside
        // her.
        QCOMPARE(f->h.active(CP::PROPERTY_ACTIVE_INCOMING).toString(), H::BEN);
        QCOMPARE(f->selectedRow(), 1);

        ben->pressClose();
        // The row stops offering itself for selection at once, before the server has passed on the
        // REMOVE.
        QVERIFY(!ben->tapToSelect());
        f->h.server.settle();
        QVERIFY(
            f->h.remoteWrites().contains(CP::PROPERTY_CHANNEL_CONTROL + u"=REMOVE "_qs + H::BEN));
        // The remote follows its own REMOVE, as the receiver does.
        QCOMPARE(f->rowCount(), 2);
        // Ada keeps the first row, and an empty one takes Ben's place to hold the count at two.
        QVERIFY(!f->row(1)->hasSlot());
    }

    // A remote started while the receiver has reporters lists them in the receiver's order and
    // announces only those who come later, with the number their row shows.
    void aLateRemoteKeepsTheReceiversOrderAndAnnouncesOnlyNewcomers()
    {
        // The fixture from init() has already joined with nobody listed, so a new one is needed:
        // listedAtJoin has to be set before start().
        f = std::make_unique<RemoteHomeFixture>();
        // Registered before start(), so an announcement made for Ada or Ben while joining would
        // also land in tray.calls and fail the final comparison.
        ServiceLocator::addService<ISystemTrayService>(&tray);
        f->listedAtJoin = H::ADA + u',' + H::BEN;
        QVERIFY(f->start());
        // Both listed reporters must be in before Cleo is admitted, since her position is counted
        // after theirs: index 2, shown as 3.
        QVERIFY(f->h.waitFor([this] { return f->h.remote->vConnectedUsers().size() == 2; }));
        QVERIFY(f->receiverAllows({H::CLEO}));
        QCOMPARE(f->row(0)->name(), u"Ada Field"_qs);
        QCOMPARE(f->row(0)->number(), u"1"_qs);
        QCOMPARE(f->row(1)->name(), u"Ben Field"_qs);
        QCOMPARE(f->row(2)->number(), u"3"_qs);
        QCOMPARE(tray.calls, QStringList{u"Tessavo Client Connected!: Cleo Field has connected to "
                                         "this receiver instance in position 3"_qs});
    }

    void muteOnlyMarksTheSlot()
    {
        QVERIFY(f->receiverAllows({H::ADA}));
        f->h.fieldActive(CP::PROPERTY_ACTIVITY_LEVEL, 10); // the remote plays Ada silently
        FakeNetStream* silent = f->h.player(H::live(H::ADA));
        QVERIFY(silent);
        // Taken before the presses and compared after them, so a write made by either muting or
        // unmuting would show up.
        const QStringList writesBefore = f->h.remoteWrites(true);
        f->row(0)->pressMute();
        QVERIFY(f->row(0)->muteOn());
        // The mute state is kept in the slot, and the row shows it from there.
        QVERIFY(f->row(0)->slot()->blnMute());
        f->row(0)->pressMute();
        QVERIFY(!f->row(0)->muteOn());
        f->h.server.settle();
        QCOMPARE(f->h.remoteWrites(true), writesBefore);
        // Unmuting must not raise the volume: the remote's own copy of the stream stays at 0 and
        // goes on receiving audio.
        QCOMPARE(silent->volume(), 0.0);
        QVERIFY(silent->receivesAudio());
    }

    void metersStayStillUntilTheFirstUserThenFollowLevels()
    {
        // Both levels are set while nobody is connected. The ten frames below must leave the
        // needles at 0 and send no signal, even though the values 40 and 30 are waiting.
        f->h.field(CP::PROPERTY_RECEIVER_ACTIVITY_LEVEL, 40);
        f->h.fieldActive(CP::PROPERTY_ACTIVITY_LEVEL, 30);
        QSignalSpy outgoing(f->model->outgoingMeter(), &NeedleMeterModel::needleChanged);
        QSignalSpy incoming(f->model->incomingMeter(), &NeedleMeterModel::needleChanged);
        f->frames.frames(10);
        QCOMPARE(f->model->outgoingMeter()->volume(), 0.0);
        QCOMPARE(f->model->incomingMeter()->volume(), 0.0);
        QCOMPARE(outgoing.count() + incoming.count(), 0);

        QVERIFY(f->receiverAllows({H::ADA}));
        FakeNetStream* ada = f->h.player(H::live(H::ADA));
        QVERIFY(ada);
        // A delay above 0 stands for arriving audio. The incoming meter needs it as well as the
        // level, while the outgoing meter follows the receiver's level.
        ada->setLiveDelay(0.05); // Ada's audio arrives
        f->frames.frame();
        QCOMPARE(f->model->outgoingMeter()->volume(), 40.0);
        QCOMPARE(f->model->incomingMeter()->volume(), 30.0);
        f->h.field(CP::PROPERTY_RECEIVER_ACTIVITY_LEVEL, 55);
        f->frames.frame();
        QCOMPARE(f->model->outgoingMeter()->volume(), 55.0);
        // Her audio stops: the level left in the property is not shown.
        ada->setLiveDelay(0);
        // The activity property still says 30 here, so the drop to 0 comes from the delay alone,
        // and the same 30 returns once the delay is back.
        f->frames.frame();
        QCOMPARE(f->model->incomingMeter()->volume(), 0.0);
        ada->setLiveDelay(0.05);
        f->frames.frame();
        QCOMPARE(f->model->incomingMeter()->volume(), 30.0);
        // The receiver removes her as it quits: the bar drops with her, whatever the field
        // client left behind.
        f->h.field(CP::PROPERTY_CHANNEL_CONTROL, CP::command(CP::COMMAND_REMOVE, H::ADA));
        // The removal has to reach the remote before the next frame, or the meter would still be
        // drawn for a connected Ada.
        QVERIFY(f->h.waitForRemote(ConnectionEvent::DISCONNECTED + u' ' + H::ADA));
        f->frames.frame();
        QCOMPARE(f->model->incomingMeter()->volume(), 0.0);
        f->h.field(CP::PROPERTY_RECEIVER_ACTIVITY_LEVEL, 55);
        f->frames.frame();
        // Unchanged levels tell nobody.
        const qsizetype told = outgoing.count() + incoming.count();
        f->frames.frames(5);
        QCOMPARE(outgoing.count() + incoming.count(), told);
    }

    void everyNoReceiverOpensOneAlert()
    {
        // The empty write clears the property, so the second OPEN is a new change of its value.
        // Two rounds must give two alerts: they are neither merged nor raised by the empty value.
        for (int i = 0; i < 2; ++i) {
            f->h.field(CP::PROPERTY_CHANNEL_CONTROL, CP::COMMAND_OPEN);
            f->h.field(CP::PROPERTY_CHANNEL_CONTROL, u""_qs);
        }
        QCOMPARE(f->h.alerts.alerts().size(), 2);
        const AlertRequest& alert = f->h.alerts.alerts().first().request;
        QCOMPARE(alert.title, u"No Receiver Found!"_qs);
        QCOMPARE(alert.text, u"No running Tessavo Receiver instance was found for your account. "
                             "Please launch the Tessavo Receiver!"_qs);
        QCOMPARE(alert.buttons, QStringList{u"Ok"_qs});
    }

    void menus_data()
    {
        // The further entries appear on the desktop alone, and iOS is the one system here without
        // Quit.
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<bool>("ios");
        QTest::addColumn<QStringList>("more");
        QTest::addColumn<QStringList>("account");
        QTest::newRow("desktop") << true << false
                                 << QStringList{u"Version information"_qs, u"Check for updates"_qs}
                                 << QStringList{u"Log out"_qs, u"Quit"_qs};
        QTest::newRow("other system")
            << false << false << QStringList() << QStringList{u"Log out"_qs, u"Quit"_qs};
        QTest::newRow("iOS") << false << true << QStringList() << QStringList{u"Log out"_qs};
    }
    void menus()
    {
        QFETCH(bool, desktop);
        QFETCH(bool, ios);
        QFETCH(QStringList, more);
        QFETCH(QStringList, account);
        // The actions are handed over at start(), so the fixture that init() started cannot be
        // used.
        f = std::make_unique<RemoteHomeFixture>();
        RemoteHomeViewModel::Actions actions;
        actions.isDesktop = desktop;
        actions.isIos = ios;
        QVERIFY(f->start(actions));
        QCOMPARE(texts(f->model->moreEntries()), more);
        QCOMPARE(texts(f->model->accountEntries()), account);
        // Each entry does its own thing once; an entry the menus lack does nothing.
        for (const QString& entry : more + account + QStringList{u"Buffer Time"_qs})
            f->model->choose(entry);
        // Built in the order of the choices, first the further entries and then the account ones.
        // On the desktop five choices leave four actions, as "Buffer Time" is in neither menu.
        QStringList expected;
        if (desktop)
            expected << u"version"_qs << u"updates"_qs;
        expected << u"logout"_qs;
        if (!ios)
            expected << u"quit"_qs;
        QCOMPARE(f->chosen, expected);
    }

    void disposeStopsFollowing()
    {
        QVERIFY(f->receiverAllows({H::ADA}));
        // Ada is connected at this point, so without dispose() the level of 70 would move the
        // outgoing meter on the next frame.
        f->model->dispose();
        f->h.field(CP::PROPERTY_RECEIVER_ACTIVITY_LEVEL, 70);
        f->frames.frame();
        QCOMPARE(f->model->outgoingMeter()->volume(), 0.0);
        f->h.field(CP::PROPERTY_CHANNEL_CONTROL, u""_qs);
        QVERIFY(f->h.alerts.alerts().isEmpty());
        f->row(0)->tap();
        // The row can still be reached after dispose() but has lost its slot, so the tap selects
        // nothing.
        QVERIFY(!f->row(0)->hasSlot());
        QCOMPARE(f->selectedRow(), -1);
    }

    void delayTexts_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("style");
        // The lower bounds belong to the higher step: 0.25 is already Moderate and 0.5 already
        // Severe, while 0.49 is still Moderate. Exactly 0 means no audio, and -1 means Ready.
        QTest::newRow("-1") << -1.0 << u"Ready"_qs << u"labelDark"_qs;
        QTest::newRow("0") << 0.0 << u"No Incoming Audio"_qs << u"labelDark"_qs;
        QTest::newRow("0.1") << 0.1 << u"Delay: Minimal"_qs << u"labelGreen"_qs;
        QTest::newRow("0.25") << 0.25 << u"Delay: Moderate"_qs << u"labelOrange"_qs;
        QTest::newRow("0.49") << 0.49 << u"Delay: Moderate"_qs << u"labelOrange"_qs;
        QTest::newRow("0.5") << 0.5 << u"Delay: Severe"_qs << u"labelRed"_qs;
        QTest::newRow("2") << 2.0 << u"Delay: Severe"_qs << u"labelRed"_qs;
        // Every ordered comparison with NaN is false, so this row pins down which text is left
        // when no bound matches.
        QTest::newRow("not a number")
            << std::numeric_limits<double>::quiet_NaN() << u"Delay: Severe"_qs << u"labelRed"_qs;
    }
    void delayTexts()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QFETCH(QString, style);
        QVERIFY(f->receiverAllows({H::ADA}));
        QSignalSpy changed(f->row(0), &ConnectionRowModel::delayChanged);
        f->row(0)->slot()->setNumDelay(seconds);
        QCOMPARE(f->row(0)->delayText(), text);
        QCOMPARE(f->row(0)->delayLabelStyleName(), style);
        // A change signal is required except for -1, where setting the value may leave the row as
        // it was.
        QVERIFY(changed.count() > 0 || seconds == -1.0);
    }
};

QTEST_GUILESS_MAIN(TestRemoteHomeViewModel)
#include "tst_remotehomeviewmodel.moc"
