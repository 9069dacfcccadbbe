// What the remote home screen does, without its QML: rows, meters, alerts, menus, status.
#include "RemoteHomeFixture.h"
#include "tests/support/FakeTrayService.h"

#include "shared/utils/ServiceLocator.h"

#include <QSignalSpy>

#include <cmath>
#include <limits>

using H = RemoteConnectionHarness;

class TestRemoteHomeViewModel : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<RemoteHomeFixture> f;
    FakeTrayService tray;

private slots:
    void init()
    {
        f = std::make_unique<RemoteHomeFixture>();
        QVERIFY(f->start());
    }
    void cleanup()
    {
        f.reset();
        ServiceLocator::removeService<ISystemTrayService>();
        tray.calls.clear();
    }

    void titleAndStatusLine()
    {
        QCOMPARE(f->model->title(), u"Tessavo Remote"_qs);
        QCOMPARE(f->model->status(),
                 u"Waiting for incoming connection...  |  Remote control socket disabled"_qs);
        QVERIFY(f->receiverAllows({H::ADA}));
        QCOMPARE(f->model->status(),
                 u"Connected & Streaming!  |  Remote control socket disabled"_qs);
    }

    void nobodyConnectedShowsTwoEmptyRows()
    {
        QCOMPARE(f->model->rows().size(), 2);
        for (int i = 0; i < 2; ++i) {
            RemoteConnectionRow* row = f->row(i);
            QVERIFY(row->empty());
            QCOMPARE(row->number(), i + 1);
            QCOMPARE(row->name(), u"Empty"_qs);
            QCOMPARE(row->delayText(), QString());
            QVERIFY(!row->selectable());
            QCOMPARE(row->styleName(), RemoteConnectionRow::STYLE_INACTIVE);
            // Presses on an empty row do nothing.
            row->pressCue();
            row->pressMute();
            row->pressClose();
        }
        f->model->selectRow(1);
        QVERIFY(f->h.remoteWrites().isEmpty());
        QCOMPARE(f->model->selectedRow(), -1);
    }

    void rowsFollowTheSlotsAndGrowPastTwo()
    {
        QVERIFY(f->receiverAllows({H::ADA, H::BEN, H::CLEO}));
        QCOMPARE(f->model->rows().size(), 3);
        QCOMPARE(f->row(0)->name(), u"Ada Field"_qs);
        QCOMPARE(f->row(2)->name(), u"Cleo Field"_qs);
        // The first is on air (its slot was activated), the others hear the cue.
        QCOMPARE(f->model->selectedRow(), 0);
        QCOMPARE(f->row(0)->styleName(), RemoteConnectionRow::STYLE_ACTIVE);
        QVERIFY(f->row(1)->cueOn());
        QCOMPARE(f->row(1)->delayText(), u"Ready"_qs);

        // The receiver removes Ben: the list closes up and Cleo is number 2.
        f->h.field(CP::PROPERTY_CHANNEL_CONTROL, CP::command(CP::COMMAND_REMOVE, H::BEN));
        QCOMPARE(f->model->rows().size(), 2);
        QCOMPARE(f->row(1)->name(), u"Cleo Field"_qs);
        QCOMPARE(f->row(1)->number(), 2);
    }

    void rowPressesAndTapsSteerTheReceiver()
    {
        QVERIFY(f->receiverAllows({H::ADA, H::BEN}));
        RemoteConnectionRow* ben = f->row(1);
        QVERIFY(ben->cueOn());

        ben->pressCue(); // on -> off
        f->h.server.settle();
        QVERIFY(!f->h.active(CP::PROPERTY_ACTIVE_OUTGOING).toString().contains(H::cue(H::BEN)));
        QVERIFY(!ben->cueOn());
        // Pressing the cue does not put Ben on air.
        QCOMPARE(f->h.active(CP::PROPERTY_ACTIVE_INCOMING).toString(), H::ADA);
        ben->pressCue(); // off -> on
        f->h.server.settle();
        QVERIFY(f->h.active(CP::PROPERTY_ACTIVE_OUTGOING).toString().contains(H::cue(H::BEN)));
        QVERIFY(ben->cueOn());

        f->model->selectRow(1);
        f->h.server.settle();
        QCOMPARE(f->h.active(CP::PROPERTY_ACTIVE_INCOMING).toString(), H::BEN);
        QCOMPARE(f->model->selectedRow(), 1);

        ben->pressClose();
        QVERIFY(!ben->selectable());
        f->h.server.settle();
        QVERIFY(
            f->h.remoteWrites().contains(CP::PROPERTY_CHANNEL_CONTROL + u"=REMOVE "_qs + H::BEN));
        // The remote follows its own REMOVE, as the receiver does.
        QCOMPARE(f->model->rows().size(), 2);
        QVERIFY(f->row(1)->empty());
    }

    // A remote started while the receiver has reporters lists them in the receiver's order and
    // announces only those who come later, with the number their row shows.
    void aLateRemoteKeepsTheReceiversOrderAndAnnouncesOnlyNewcomers()
    {
        f = std::make_unique<RemoteHomeFixture>();
        ServiceLocator::addService<ISystemTrayService>(&tray);
        f->listedAtJoin = H::ADA + u',' + H::BEN;
        QVERIFY(f->start());
        QVERIFY(f->h.waitFor([this] { return f->h.remote->vConnectedUsers().size() == 2; }));
        QVERIFY(f->receiverAllows({H::CLEO}));
        QCOMPARE(f->row(0)->name(), u"Ada Field"_qs);
        QCOMPARE(f->row(0)->number(), 1);
        QCOMPARE(f->row(1)->name(), u"Ben Field"_qs);
        QCOMPARE(f->row(2)->number(), 3);
        QCOMPARE(tray.calls, QStringList{u"Tessavo Client Connected!: Cleo Field has connected to "
                                         "this receiver instance in position 3"_qs});
    }

    void muteOnlyMarksTheSlot()
    {
        QVERIFY(f->receiverAllows({H::ADA}));
        f->h.fieldActive(CP::PROPERTY_ACTIVITY_LEVEL, 10); // the remote plays Ada silently
        FakeNetStream* silent = f->h.player(H::live(H::ADA));
        QVERIFY(silent);
        const QStringList writesBefore = f->h.remoteWrites(true);
        f->row(0)->pressMute();
        QVERIFY(f->row(0)->muted());
        QVERIFY(f->row(0)->slot()->blnMute());
        f->row(0)->pressMute();
        QVERIFY(!f->row(0)->muted());
        f->h.server.settle();
        QCOMPARE(f->h.remoteWrites(true), writesBefore);
        QCOMPARE(silent->volume(), 0.0);
        QVERIFY(silent->receivesAudio());
    }

    void metersStayStillUntilTheFirstUserThenFollowLevels()
    {
        f->h.field(CP::PROPERTY_RECEIVER_ACTIVITY_LEVEL, 40);
        f->h.fieldActive(CP::PROPERTY_ACTIVITY_LEVEL, 30);
        QSignalSpy levels(f->model.get(), &RemoteHomeViewModel::levelsChanged);
        f->frames.frames(10);
        QCOMPARE(f->model->outgoingLevel(), 0.0);
        QCOMPARE(f->model->incomingLevel(), 0.0);
        QCOMPARE(levels.count(), 0);

        QVERIFY(f->receiverAllows({H::ADA}));
        FakeNetStream* ada = f->h.player(H::live(H::ADA));
        QVERIFY(ada);
        ada->setLiveDelay(0.05); // Ada's audio arrives
        f->frames.frame();
        QCOMPARE(f->model->outgoingLevel(), 40.0);
        QCOMPARE(f->model->incomingLevel(), 30.0);
        f->h.field(CP::PROPERTY_RECEIVER_ACTIVITY_LEVEL, 55);
        f->frames.frame();
        QCOMPARE(f->model->outgoingLevel(), 55.0);
        // Her audio stops: the level left in the property is not shown.
        ada->setLiveDelay(0);
        f->frames.frame();
        QCOMPARE(f->model->incomingLevel(), 0.0);
        ada->setLiveDelay(0.05);
        f->frames.frame();
        QCOMPARE(f->model->incomingLevel(), 30.0);
        // The receiver removes her as it quits: the bar drops with her, whatever the field
        // client left behind.
        f->h.field(CP::PROPERTY_CHANNEL_CONTROL, CP::command(CP::COMMAND_REMOVE, H::ADA));
        QVERIFY(f->h.waitForRemote(ConnectionEvent::DISCONNECTED + u' ' + H::ADA));
        f->frames.frame();
        QCOMPARE(f->model->incomingLevel(), 0.0);
        f->h.field(CP::PROPERTY_RECEIVER_ACTIVITY_LEVEL, 55);
        f->frames.frame();
        // Unchanged levels tell nobody.
        const int told = static_cast<int>(levels.count());
        f->frames.frames(5);
        QCOMPARE(levels.count(), told);
    }

    void everyNoReceiverOpensOneAlert()
    {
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
        f = std::make_unique<RemoteHomeFixture>();
        RemoteHomeViewModel::Actions actions;
        actions.isDesktop = desktop;
        actions.isIos = ios;
        QVERIFY(f->start(actions));
        QCOMPARE(f->model->moreMenuEntries(), more);
        QCOMPARE(f->model->accountMenuEntries(), account);
        // Each entry does its own thing once; an entry the menu lacks does nothing.
        for (const QString& entry : more + account + QStringList{u"Buffer Time"_qs}) {
            f->model->chooseMoreEntry(entry);
            f->model->chooseAccountEntry(entry);
        }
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
        f->model->dispose();
        f->h.field(CP::PROPERTY_RECEIVER_ACTIVITY_LEVEL, 70);
        f->frames.frame();
        QCOMPARE(f->model->outgoingLevel(), 0.0);
        f->h.field(CP::PROPERTY_CHANNEL_CONTROL, u""_qs);
        QVERIFY(f->h.alerts.alerts().isEmpty());
        f->model->selectRow(0);
        QVERIFY(f->row(0)->empty());
    }

    void delayTexts_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("state");
        QTest::newRow("-1") << -1.0 << u"Ready"_qs << u"default"_qs;
        QTest::newRow("0") << 0.0 << u"No Incoming Audio"_qs << u"default"_qs;
        QTest::newRow("0.1") << 0.1 << u"Delay: Minimal"_qs << u"green"_qs;
        QTest::newRow("0.25") << 0.25 << u"Delay: Moderate"_qs << u"orange"_qs;
        QTest::newRow("0.49") << 0.49 << u"Delay: Moderate"_qs << u"orange"_qs;
        QTest::newRow("0.5") << 0.5 << u"Delay: Severe"_qs << u"red"_qs;
        QTest::newRow("2") << 2.0 << u"Delay: Severe"_qs << u"red"_qs;
        QTest::newRow("not a number")
            << std::numeric_limits<double>::quiet_NaN() << u"Delay: Severe"_qs << u"red"_qs;
    }
    void delayTexts()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QFETCH(QString, state);
        QVERIFY(f->receiverAllows({H::ADA}));
        QSignalSpy changed(f->row(0), &RemoteConnectionRow::changed);
        f->row(0)->slot()->setNumDelay(seconds);
        QCOMPARE(f->row(0)->delayText(), text);
        QCOMPARE(f->row(0)->delayState(), state);
        QVERIFY(changed.count() > 0 || seconds == -1.0);
    }
};

QTEST_GUILESS_MAIN(TestRemoteHomeViewModel)
#include "tst_remotehomeviewmodel.moc"
