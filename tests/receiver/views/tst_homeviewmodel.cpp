/*
 * Tests the home screen's logic without a window, against fake connection, microphones, frames,
 * clock and alerts. A test prepares devices and preferences, calls build(), then acts as the
 * outside world by admitting users, raising connection events or moving time, and compares the
 * model's state and the calls the connection recorded. Time has two sources: frames drive the
 * silence watch, while the fake clock drives the latency reports and the delay history. Services
 * that not every screen has, such as tray, notifier and browser control, are registered only by
 * the tests that need them and taken out again there.
 */
#include "HomeServices.h"
#include "receiver/Preferences.h"
#include "receiver/controls/AdvancedSettingsModel.h"
#include "receiver/controls/AsRunLogModel.h"
#include "receiver/controls/ConnectionListModel.h"
#include "receiver/controls/ConnectionRowModel.h"
#include "receiver/controls/ReceiverVUMeterModel.h"
#include "receiver/interfaces/IBrowserControl.h"
#include "receiver/services/LostAudioNotifier.h"
#include "receiver/services/RemoteControlSocketService.h"
#include "receiver/views/HomeMenus.h"
#include "receiver/views/HomeViewModel.h"
#include "shared/events/LoginEvent.h"
#include "shared/utils/DropdownListManager.h"
#include "tests/support/FakeMainWindow.h"
#include "tests/support/FakeNotifier.h"
#include "tests/support/FakeTrayService.h"

#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

namespace {
// The fake connection records a sent message with its text in double quotes, so the text is
// wrapped the same way for counting.
const QString QUOTED_LOST_AUDIO = u'"' + HomeViewModel::LOST_AUDIO_MESSAGE + u'"';
}

class TestHomeViewModel : public QObject
{
    Q_OBJECT

private slots:
    // Leaves _home empty: each test first sets up what the constructor is to find and then calls
    // build().
    void init()
    {
        _services = std::make_unique<HomeServices>();
        _connection = &_services->connection;
        _microphones = &_services->microphones;
        _socket = &_services->socket;
    }
    void cleanup()
    {
        // The view model listens to objects inside the services, so it goes first.
        _home.reset();
        _services.reset();
    }

    void pickerFollowsTheSavedChoice_data()
    {
        QTest::addColumn<QStringList>("devices");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<int>("selected");
        // Without a stored name the first device is chosen.
        QTest::newRow("nothing saved") << QStringList{"A", "B"} << QString() << 0;
        QTest::newRow("saved present") << QStringList{"A", "B", "C"} << "C" << 2;
        // A stored name that is no longer in the list also falls back to index 0.
        QTest::newRow("saved gone") << QStringList{"A", "B"} << "Z" << 0;
    }
    void pickerFollowsTheSavedChoice()
    {
        QFETCH(QStringList, devices);
        QFETCH(QString, saved);
        QFETCH(int, selected);
        for (const auto& name : devices)
            _microphones->add(name);
        // The first case leaves the preference untouched, which is not the same as storing an
        // empty name.
        if (!saved.isNull())
            Preferences::setLastMicrophoneSelected(saved);
        // The saved choice is looked up while the screen is built, so devices and preference must
        // be in place before.
        build();
        QCOMPARE(_home->microphones()->names(), devices);
        QCOMPARE(_home->microphones()->selectedIndex(), selected);
        // The chosen device reaches the connection, at 44 kHz and never silent.
        auto* chosen = _microphones->fake(selected);
        QCOMPARE(_connection->micMicrophone, chosen);
        QCOMPARE(chosen->rate(), 44);
        QCOMPARE(chosen->silenceLevel(), 0.0);
        QVERIFY(_services->alerts.alerts().isEmpty());
    }

    // With no device the screen stops building itself after one alert. It then has no rows, not
    // even the two padding rows, no status text and no listener on the connection.
    void noMicrophoneAlertsAndBuildsNothing()
    {
        build();
        QVERIFY(!_home->built());
        QCOMPARE(_services->alerts.alerts().size(), 1);
        QCOMPARE(_services->alerts.alerts().at(0).request,
                 (AlertRequest{"Error", HomeViewModel::NO_MICROPHONE_TEXT}));
        QCOMPARE(_home->connections()->rowCount(), 0);
        QVERIFY(_home->status().isEmpty());
        QVERIFY(!_connection->hasEventListener(ConnectionEvent::NEW_CONNECTION));
    }

    void aDeniedPermissionKeepsTheMicrophoneBack()
    {
        // Unknown means that the question is still open: the device is held back, but nobody is
        // alerted yet.
        _microphones->add("A")->setPermission(IMicrophone::Permission::Unknown);
        build();
        QCOMPARE(_connection->micMicrophone, nullptr);
        // The screen follows a later change of the permission by itself; nothing is selected again
        // here.
        _microphones->fake(0)->setPermission(IMicrophone::Permission::Granted);
        QCOMPARE(_connection->micMicrophone, _microphones->fake(0));
        QVERIFY(_services->alerts.alerts().isEmpty());

        // Starts over with fresh services for the second half. The framework calls cleanup() once
        // more after the test, which does no harm to pointers that were reset.
        cleanup();
        init();
        // Unlike an open question, a refusal is reported at once, and the connection still gets no
        // microphone.
        _microphones->add("A")->setPermission(IMicrophone::Permission::Denied);
        build();
        QCOMPARE(_connection->micMicrophone, nullptr);
        QCOMPARE(_services->alerts.titles(), QStringList{"Permission error"});
    }

    void aChosenMicrophoneThatGoesAwayStopsTheMeter()
    {
        _microphones->add("A");
        _microphones->add("B");
        build();
        // Chooses "B", the device that is taken away below.
        _home->microphones()->select(1);
        _connection->admit("1");
        // The cue meter samples only while a cue goes out, so one is started first.
        _connection->activateOutgoingStream(_connection->channelSlots.at(0)->usrUser());
        QVERIFY(_home->outgoingMeter()->isSampling());
        _microphones->removeAt(1);
        QCOMPARE(_home->microphones()->names(), QStringList{"A"});
        // The choice is cleared and does not move to "A": a device that vanishes during use is not
        // replaced silently, unlike a missing one at start.
        QCOMPARE(_home->microphones()->selectedIndex(), -1);
        QVERIFY(!_home->outgoingMeter()->isSampling());
        QCOMPARE(_home->outgoingMeter()->volume(), 0.0);
        QCOMPARE(_connection->micMicrophone, nullptr);
    }

    // The list shows at least two rows: one user gives one real row and one padding row, three
    // users give three rows. The case with fifty shows that padding sets a minimum and no maximum.
    void rowsArePaddedToTwo_data()
    {
        QTest::addColumn<int>("users");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("emptyRows");
        QTest::newRow("none") << 0 << 2 << 2;
        QTest::newRow("one") << 1 << 2 << 1;
        QTest::newRow("three") << 3 << 3 << 0;
        QTest::newRow("fifty") << 50 << 50 << 0;
    }
    void rowsArePaddedToTwo()
    {
        QFETCH(int, users);
        QFETCH(int, rows);
        QFETCH(int, emptyRows);
        _microphones->add("A");
        build();
        for (int i = 0; i < users; ++i)
            _connection->admit(QString::number(i + 1));
        auto* list = _home->connections();
        QCOMPARE(list->rowCount(), rows);
        int empty = 0;
        // Padding rows have a slot of their own, but one without a user, so they are counted by
        // the missing user.
        for (int i = 0; i < rows; ++i)
            empty += list->slotAt(i)->usrUser() ? 0 : 1;
        QCOMPARE(empty, emptyRows);
        if (users > 0) {
            _connection->removeSlot(0);
            // With one user the removal leaves none and the list stays at 2; with fifty it goes to
            // 49.
            QCOMPARE(list->rowCount(), std::max(2, users - 1));
        }
    }

    void rowIntentsReachTheConnection()
    {
        _microphones->add("A");
        Preferences::setEnableMuteChannel(true);
        build();
        _connection->admit("1");
        _connection->admit("2");
        ConnectionListModel* list = _home->connections();
        // The row model is used as a list item would use it: it is given the list and an index,
        // and everything else comes from there.
        ConnectionRowModel row;
        row.setList(list);
        row.setIndex(1);
        row.pressTX();
        row.pressMute();
        // The same button again: the slot is muted now, so this press unmutes.
        row.pressMute();
        // User 2 is not on air, so no question is asked before the removal.
        row.pressClose();
        QCOMPARE(_connection->calls, (QStringList{"activateOutgoingStream:2", "muteUser:2",
                                                  "unmuteUser:2", "disconnectUser:2"}));
        // A press never selects; a tap does, and makes that user active.
        QCOMPARE(list->selectedIndex(), -1);
        ConnectionRowModel first;
        first.setList(list);
        first.setIndex(0);
        _connection->calls.clear();
        // The first user admitted is already on air, so the tap selects the row without asking the
        // connection for anything.
        first.tap(); // the active row: nothing
        QCOMPARE(list->selectedIndex(), 0);
        QVERIFY(_connection->calls.isEmpty());
        // Selecting a row is what puts its user on air; no press is involved here.
        list->setSelectedIndex(1);
        QCOMPARE(_connection->calls, QStringList{"activateIncomingStream:2"});
    }

    void previewFromARowReachesTheConnectionAndComesBack()
    {
        _microphones->add("A");
        // Set before build(), so that the screen starts without a preview device.
        _connection->previewDevice = false;
        build();
        _connection->admit("1");
        _connection->admit("2");
        ConnectionListModel* list = _home->connections();
        QVERIFY(!list->previewAvailable());
        // The device comes: the connection tells, and the rows offer the button.
        _connection->previewDevice = true;
        _connection->raise(ConnectionEvent::PREVIEW_CHANGED);
        QVERIFY(list->previewAvailable());

        ConnectionRowModel row;
        row.setList(list);
        row.setIndex(1);
        row.pressPreview();
        QCOMPARE(_connection->calls, QStringList{"previewUser:2"});
        // The fake has taken the preview over, and the row reads it back from the connection.
        QVERIFY(row.previewOn());
        // The press selects nothing: the user stays off air.
        QCOMPARE(list->selectedIndex(), -1);
        row.pressPreview();
        // A second press ends the preview; the fake writes "none" for the missing user.
        QCOMPARE(_connection->calls.last(), QStringLiteral("previewUser:none"));
        QVERIFY(!row.previewOn());
        // The connection ends a preview by itself (its user went on air): the row follows.
        _connection->previewUser(_connection->channelSlots.at(1)->usrUser());
        QVERIFY(row.previewOn());
        // Clearing the field tells nobody, so the event is raised by hand, as a connection would
        // after ending the preview.
        _connection->previewed.reset();
        _connection->raise(ConnectionEvent::PREVIEW_CHANGED);
        QVERIFY(!row.previewOn());
    }

    void delaysOfTheRowsAreKeptForTheirGraphs()
    {
        _microphones->add("A");
        build();
        auto active = _connection->admit("1");
        _connection->admit("2");
        // 0.2 seconds, which the history keeps as 200 ms.
        active->setNumDelay(0.2);
        // Twenty events 50 ms apart fill one second of fake time. The clock has to move between
        // them, as the history places each delay by its time.
        for (int i = 0; i < 20; ++i) {
            _connection->raise(ConnectionEvent::LIVE_DELAY_UPDATED, active->usrUser());
            _services->clock.advance(50);
        }
        // Histories are looked up by the user's ID, not by row number.
        const DelayHistory* history = _home->connections()->delayHistory("1");
        QVERIFY(history);
        QCOMPARE(history->currentMs(), 200);
        // Each measurement was 200 ms, so the peak equals the current value.
        QCOMPARE(history->peakMs(_home->connections()->delayNowMs()), 200.0);
        // The waiting user's row has only gaps.
        QVERIFY(_home->connections()->delayHistory("2"));
        // The user has a history from the moment of admission, but no points in it, because no
        // delay event came for it.
        QVERIFY(_home->connections()->delayHistory("2")->points(0).isEmpty());
    }

    void choosingAnEmptyRowDoesNothing()
    {
        _microphones->add("A");
        build();
        // Nobody is connected, so index 1 is a padding row and there is no user to put on air.
        _home->connections()->setSelectedIndex(1);
        QVERIFY(_connection->calls.isEmpty());
    }

    // The two lists belong together by position: the third flag says whether the third text can be
    // chosen.
    void moreMenuFollowsTheSocket_data()
    {
        QTest::addColumn<bool>("listening");
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<bool>>("enabled");
        QTest::newRow("idle, desktop")
            << false << true << QStringList{"Buffer Time",
                                            "Start Remote Control Socket",
                                            "Stop Remote Control Socket",
                                            "Version information",
                                            "Check for updates",
                                            "Advanced settings",
                                            "As-run log..."}
            << QList<bool>{true, true, false, true, true, true, true};
        // While the socket listens, the start entry is disabled and the stop entry enabled, and
        // the stop entry has its shorter text.
        QTest::newRow("listening, desktop")
            << true << true << QStringList{"Buffer Time",         "Start Remote Control Socket",
                                           "Stop Remote Control", "Version information",
                                           "Check for updates",   "Advanced settings",
                                           "As-run log..."}
            << QList<bool>{true, false, true, true, true, true, true};
        // On a phone the entries for the version and for updates are absent, not disabled, so the
        // later entries move up.
        QTest::newRow("idle, phone")
            << false << false
            << QStringList{"Buffer Time", "Start Remote Control Socket",
                           "Stop Remote Control Socket", "Advanced settings", "As-run log..."}
            << QList<bool>{true, true, false, true, true};
    }
    void moreMenuFollowsTheSocket()
    {
        QFETCH(bool, listening);
        QFETCH(bool, desktop);
        QFETCH(QStringList, texts);
        QFETCH(QList<bool>, enabled);
        const auto entries = HomeMenus::moreEntries(listening, desktop);
        QStringList gotTexts;
        QList<bool> gotEnabled;
        for (const auto& entry : entries) {
            gotTexts << entry.text;
            gotEnabled << entry.enabled;
        }
        QCOMPARE(gotTexts, texts);
        QCOMPARE(gotEnabled, enabled);
        // The account menu has two entries or one, depending on the flag; its first entry is
        // tested in menusOpenInTheDropDownList().
        QCOMPARE(HomeMenus::accountEntries(false).size(), 2);
        QCOMPARE(HomeMenus::accountEntries(true).size(), 1);
    }

    void browserControlShowsWhereTheProgramServesIt()
    {
        // What the dialog needs of the page's server is tested with the server itself.
        struct Control final : EventDispatcher, IBrowserControl
        {
            bool start(const QString&, QString*) override { return false; }
            void stop() override {}
            bool isRunning() const override { return false; }
            QString link() const override { return {}; }
            QString address() const override { return {}; }
            QString fingerprint() const override { return {}; }
            int browserCount() const override { return 0; }
            void renewKey() override {}
        } control;
        _microphones->add("A");
        build();
        QSignalSpy asked(_home.get(), &HomeViewModel::browserControlRequested);
        // Asks for the entries anew on each call. The menu is put together at that moment, so a
        // service registered after build() shows up without a new screen.
        const auto texts = [this] {
            QStringList texts;
            for (const HomeMenuEntry& entry : _home->moreEntries())
                texts << entry.text;
            return texts;
        };
        QVERIFY(!texts().contains(HomeMenus::BROWSER_CONTROL));
        // Choosing an entry that is not on offer must do nothing, even though its text is known.
        _home->choose(HomeMenus::BROWSER_CONTROL);
        QCOMPARE(asked.size(), 0);

        ServiceLocator::addService<IBrowserControl>(&control);
        // The guard is declared after control and so runs before control is destroyed, also when a
        // check below returns early.
        const auto unregister =
            qScopeGuard([] { ServiceLocator::removeService<IBrowserControl>(); });
        // The entry is added at the end, so the positions of the others stay the same.
        QCOMPARE(texts().last(), HomeMenus::BROWSER_CONTROL);
        _home->choose(HomeMenus::BROWSER_CONTROL);
        QCOMPARE(asked.size(), 1);
    }

    void socketStartsFromTheMenuAndShowsInTheStatus_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("listens");
        // Port 0 lets the system pick a free port, so the test does not depend on one that may be
        // taken.
        QTest::newRow("defaults") << "0"
                                  << "0.0.0.0" << true;
        // An empty port field is accepted and the socket still listens.
        QTest::newRow("empty port") << ""
                                    << "127.0.0.1" << true;
        // Ports end at 65535, so this one is refused.
        QTest::newRow("port too large") << "70000"
                                        << "127.0.0.1" << false;
        // The address does not belong to this machine, so the socket cannot be bound to it.
        QTest::newRow("foreign address") << "0"
                                         << "203.0.113.9" << false;
    }
    void socketStartsFromTheMenuAndShowsInTheStatus()
    {
        QFETCH(QString, port);
        QFETCH(QString, address);
        QFETCH(bool, listens);
        _microphones->add("A");
        build();
        QCOMPARE(_home->status(),
                 "Waiting for incoming connection...  |  Remote control socket disabled");
        QSignalSpy asked(_home.get(), &HomeViewModel::socketDialogRequested);
        // The menu entry only asks for the dialog. Nothing listens until startSocket() gets the
        // dialog's two texts.
        _home->choose(HomeMenus::START_SOCKET);
        QCOMPARE(asked.size(), 1);
        _home->startSocket(port, address);
        QCOMPARE(_socket->isListening(), listens);
        // The start of the line is the same for success and failure. The rest holds a port chosen
        // by the system, so only its ending is compared.
        QVERIFY(_home->status().startsWith(
            "Waiting for incoming connection...  |  Remote control socket "));
        QCOMPARE(_home->status().endsWith("disabled"), !listens);
        const auto menu = _home->moreEntries();
        // Index 2 is the stop entry in each menu listed in moreMenuFollowsTheSocket_data().
        QCOMPARE(menu.at(2).text, listens ? HomeMenus::STOP_SOCKET : HomeMenus::STOP_SOCKET_IDLE);
        if (listens) {
            // choose() takes the text of an entry, so the listening text has to be used here.
            _home->choose(HomeMenus::STOP_SOCKET);
            QVERIFY(_home->status().endsWith("disabled"));
        }
    }

    // With an empty connection text the separator is dropped too, so the line does not begin with
    // a bar.
    void statusWithoutConnectionTextStartsWithTheSocket()
    {
        _microphones->add("A");
        build();
        _connection->statusText.clear();
        _connection->raise(ConnectionEvent::STATUS_CHANGE);
        QCOMPARE(_home->status(), QString("Remote control socket disabled"));
    }

    // The warning needs silence, an unmuted user and no measured delay. Delays of 0 and -1 both
    // count as not measured, while 0.2 shows that audio is arriving.
    void lostAudioWatch_data()
    {
        QTest::addColumn<double>("level");
        QTest::addColumn<double>("delay");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<bool>("raised");
        QTest::newRow("silent") << 0.0 << -1.0 << false << true;
        QTest::newRow("silent, zero delay") << 0.0 << 0.0 << false << true;
        QTest::newRow("audio") << 12.0 << -1.0 << false << false;
        QTest::newRow("measured delay") << 0.0 << 0.2 << false << false;
        QTest::newRow("muted") << 0.0 << -1.0 << true << false;
        // NaN stands for a level that cannot be told, and that must not be taken for silence.
        QTest::newRow("no activity level")
            << std::numeric_limits<double>::quiet_NaN() << -1.0 << false << false;
    }
    void lostAudioWatch()
    {
        QFETCH(double, level);
        QFETCH(double, delay);
        QFETCH(bool, muted);
        QFETCH(bool, raised);
        _microphones->add("A");
        build();
        auto slot = _connection->admit("1");
        slot->setNumDelay(delay);
        slot->setBlnMute(muted);
        _connection->level = level;
        // 299 frames of 1/60 second are 4.98 seconds and the two that follow make 5.02. Staying
        // clear of exactly five seconds keeps rounding in the sum from deciding the result.
        _services->frames.frames(299, 1.0 / 60); // just under five seconds
        QVERIFY(!_home->noAudioWarning());
        _services->frames.frames(2, 1.0 / 60);
        QCOMPARE(_home->noAudioWarning(), raised);
        // The meter changes its style together with the warning and has no style name otherwise.
        QCOMPARE(_home->incomingMeter()->styleName(), raised ? QString("vuMeterError") : QString());
        _services->frames.frames(600);
        // After many more silent frames the reporter has still been told only once.
        QCOMPARE(_connection->calls.count("sendMessage:" + QUOTED_LOST_AUDIO), raised ? 1 : 0);
    }

    void theWarningClearsAndRisesAgain()
    {
        _microphones->add("A");
        build();
        _connection->admit("1");
        // Ten frames of 0.5 seconds: reaching five seconds is enough, they need not be exceeded.
        _services->frames.frames(10, 0.5);
        QVERIFY(_home->noAudioWarning());
        _connection->level = 30;
        // A single frame with audio takes the warning back.
        _services->frames.frame();
        QVERIFY(!_home->noAudioWarning());
        QCOMPARE(_home->incomingMeter()->styleName(), QString());
        QCOMPARE(_home->incomingMeter()->volume(), 30.0);
        _connection->level = 0;
        _services->frames.frames(10, 0.5);
        // The silence is counted from zero after the audio, so the second stretch gives a second
        // message.
        QCOMPARE(_connection->calls.count("sendMessage:" + QUOTED_LOST_AUDIO), 2);
    }

    void theWarningReachesTheDesktopNotifier()
    {
        // The window is out of sight: each rise of the warning is one notification.
        FakeMainWindow window;
        // Out of sight is the state in which the notifier is expected to show something.
        window.visible = false;
        FakeNotifier notifier;
        LostAudioNotifier lostAudio(window, notifier);
        ServiceLocator::addService<LostAudioNotifier>(&lostAudio);
        // The view model must be gone before the notifier is unregistered and before the locals it
        // refers to are destroyed. cleanup() then finds _home already empty.
        const auto unregister = qScopeGuard([this] {
            _home.reset();
            ServiceLocator::removeService<LostAudioNotifier>();
        });
        _microphones->add("A");
        build();
        auto slot = _connection->admit("1");
        // Ten seconds of silence, twice the limit, and still only one notification.
        _services->frames.frames(20, 0.5);
        QCOMPARE(notifier.shown.size(), 1);
        QCOMPARE(notifier.shown.at(0).message, LostAudioNotifier::message(slot->usrUser()->Name()));
        _connection->level = 30;
        // One frame with audio ends the first warning. Without it the silence below would be the
        // same one and give no second notification.
        _services->frames.frame();
        _connection->level = 0;
        _services->frames.frames(20, 0.5);
        QCOMPARE(notifier.shown.size(), 2);
    }

    // The frame listener comes with the first user and is not needed before. A second user changes
    // nothing about it, and dispose() removes it.
    void framesAreWatchedOnlyFromTheFirstUser()
    {
        _microphones->add("A");
        build();
        QVERIFY(!_services->frames.hasEventListener(IFrameClock::ENTER_FRAME));
        _connection->admit("1");
        _connection->admit("2");
        QVERIFY(_services->frames.hasEventListener(IFrameClock::ENTER_FRAME));
        _home->dispose();
        QVERIFY(!_services->frames.hasEventListener(IFrameClock::ENTER_FRAME));
        QVERIFY(!_connection->hasEventListener(ConnectionEvent::NEW_CONNECTION));
    }

    void latencyIsReportedOncePerPeriod()
    {
        Preferences::setSendLatency(true);
        // Half a second, or 500 ms on the fake clock.
        Preferences::setLatencyUpdatePeriod(0.5);
        _microphones->add("A");
        build();
        auto active = _connection->admit("1");
        auto other = _connection->admit("2");
        active->setNumDelay(0.125);
        // Moves the clock past a whole period, so that the first event below is due for a report.
        _services->clock.advance(1000);
        // Twenty delay events a second for two seconds: at most one report per half second.
        for (int i = 0; i < 40; ++i) {
            _connection->raise(ConnectionEvent::LIVE_DELAY_UPDATED, active->usrUser());
            _services->clock.advance(50);
        }
        // The events come at 0, 50, 100 and so on up to 1950 ms. Reports go out at 0, 500, 1000
        // and 1500 ms, which makes four.
        QCOMPARE(_connection->calls.count("sendLatencyToUser:1:0.125"), 4);
        _connection->calls.clear();
        for (int i = 0; i < 40; ++i) {
            // The second user is not on air, so its delays are never reported.
            _connection->raise(ConnectionEvent::LIVE_DELAY_UPDATED, other->usrUser());
            _services->clock.advance(50);
        }
        QVERIFY(_connection->calls.isEmpty());
        Preferences::setSendLatency(false);
        // Again more than one period, so it is the preference and not the waiting time that keeps
        // the report back. The change takes effect without a new screen.
        _services->clock.advance(1000);
        _connection->raise(ConnectionEvent::LIVE_DELAY_UPDATED, active->usrUser());
        QVERIFY(_connection->calls.isEmpty());
    }

    void theCueMeterRunsWhileACueGoesOut()
    {
        // The level that the meter is expected to show while it samples.
        _microphones->add("A")->setActivityLevel(20);
        build();
        auto a = _connection->admit("1");
        auto b = _connection->admit("2");
        auto c = _connection->admit("3");
        for (const auto& slot : {a, b, c})
            _connection->activateOutgoingStream(slot->usrUser());
        // Three cues go out, but there is one meter for all of them: it runs from the first cue to
        // the end of the last.
        QVERIFY(_home->outgoingMeter()->isSampling());
        // One cue off while two still go out: the meter goes on.
        _connection->deactivateOutgoingStream(a->usrUser());
        // A frame and 100 ms give the meter the chance to take a new sample, so the 20 below shows
        // that it is still running.
        _services->frames.frame();
        _services->clock.advance(100);
        QVERIFY(_home->outgoingMeter()->isSampling());
        QCOMPARE(_home->outgoingMeter()->volume(), 20.0);
        _connection->deactivateOutgoingStream(b->usrUser());
        // User 3 still gets the cue, so the meter goes on.
        QVERIFY(_home->outgoingMeter()->isSampling());
        // The last cue user leaves, which takes its stream without an event of its own.
        _connection->removeSlot(2);
        // Without an event, the screen notices the missing stream only at the next frame.
        _services->frames.frame();
        QVERIFY(!_home->outgoingMeter()->isSampling());
        QCOMPARE(_home->outgoingMeter()->volume(), 0.0);
        // A cue again starts it again.
        _connection->activateOutgoingStream(b->usrUser());
        QVERIFY(_home->outgoingMeter()->isSampling());
        _connection->deactivateOutgoingStream(b->usrUser());
        // Here the connection raises its event, so the meter stops at once and no frame is needed.
        QVERIFY(!_home->outgoingMeter()->isSampling());
    }

    void aCueWithoutMicrophoneAlerts()
    {
        _microphones->add("A");
        build();
        // Clears the choice that build() made. This alone raises no alert.
        _home->microphones()->select(-1);
        auto slot = _connection->admit("1");
        _connection->activateOutgoingStream(slot->usrUser());
        // The alert comes with the cue, because only then is the microphone missed.
        QCOMPARE(_services->alerts.alerts().size(), 1);
        QCOMPARE(_services->alerts.alerts().at(0).request.text,
                 HomeViewModel::MICROPHONE_FAILURE_TEXT);
        QVERIFY(!_home->outgoingMeter()->isSampling());
    }

    void bufferTimeAndSettingsReachTheConnection()
    {
        _microphones->add("A");
        build();
        // Changed after build(), so the 1.5 in the request shows that the value is read when the
        // entry is chosen.
        _connection->bufferTime = 1.5;
        QSignalSpy asked(_home.get(), &HomeViewModel::bufferTimeDialogRequested);
        _home->choose(HomeMenus::BUFFER_TIME);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.at(0), (QVariantList{1.5, 10.0, 0.1}));
        // The dialog hands its result back through this call, and it goes straight to the
        // connection.
        _home->applyBufferTime(2.3);
        QCOMPARE(_connection->bufferTime, 2.3);
        // The window gets its settings loaded; Ok and Cancel alike apply them.
        Preferences::setSendLatency(true);
        QSignalSpy settings(_home.get(), &HomeViewModel::advancedSettingsRequested);
        _home->choose(HomeMenus::ADVANCED_SETTINGS);
        QCOMPARE(settings.size(), 1);
        // A QPointer becomes null when its object is destroyed, which is how the checks below see
        // the end of each model.
        QPointer<AdvancedSettingsModel> model =
            settings.at(0).at(0).value<AdvancedSettingsModel*>();
        QVERIFY(model && model->property("sendLatency").toBool());
        QVERIFY(_connection->calls.isEmpty());
        // Cancelling also tells the connection to read the settings again.
        model->cancel();
        QCOMPARE(_connection->calls, QStringList{"updateSettings"});
        // Asking a second time replaces the model of the first window.
        _home->choose(HomeMenus::ADVANCED_SETTINGS);
        QPointer<AdvancedSettingsModel> second =
            settings.at(1).at(0).value<AdvancedSettingsModel*>();
        // A new window gets new settings; the last window's went with it.
        QVERIFY(second && !model);
        second->save();
        QCOMPARE(_connection->calls, (QStringList{"updateSettings", "updateSettings"}));
        QSignalSpy asRun(_home.get(), &HomeViewModel::asRunLogRequested);
        _home->choose(HomeMenus::AS_RUN_LOG);
        QCOMPARE(asRun.size(), 1);
        QPointer<AsRunLogModel> log = asRun.at(0).at(0).value<AsRunLogModel*>();
        QVERIFY(log);
        // The settings and the log go with the screen.
        _home.reset();
        QVERIFY(!second && !log);
    }

    void accountMenuRaisesTheShellsEvents()
    {
        _microphones->add("A");
        _microphones->add("B");
        build();
        _home->microphones()->select(1);
        QStringList raised;
        // Both events are recorded in one list, so their order is tested as well.
        for (const QString& type : {LoginEvent::DO_LOGOUT, HomeViewModel::CLOSE})
            _home->addEventListener(type, [&raised](const Event& event) {
                // The events have to bubble, since the shell above the screen is the one that
                // handles them.
                QVERIFY(event.bubbles());
                raised << event.type() + (event.as<LoginEvent>() ? "(login)" : "");
            });
        _home->choose(HomeMenus::LOG_OUT);
        // Logging out does not store the chosen microphone; quitting, two lines on, does. Checking
        // in this order shows which of the two wrote it.
        QVERIFY(Preferences::lastMicrophoneSelected().isNull());
        // Nobody is connected, so neither choice asks a question first.
        _home->choose(HomeMenus::QUIT);
        QCOMPARE(raised, (QStringList{"doLogout(login)", "close"}));
        QCOMPARE(Preferences::lastMicrophoneSelected(), QString("B"));
    }

    // With reporters connected, a logout or quit asks first (Cancel the default), and the row's
    // remove button asks only for the reporter on air (the first admitted here).
    void leavingAndRemovingOnAirAsk()
    {
        _microphones->add("A");
        build();
        QStringList raised;
        for (const QString& type : {LoginEvent::DO_LOGOUT, HomeViewModel::CLOSE})
            _home->addEventListener(type,
                                    [&raised](const Event& event) { raised << event.type(); });
        _connection->admit("1");
        _connection->admit("2");
        RecordingAlertPresenter& alerts = _services->alerts;
        _home->choose(HomeMenus::LOG_OUT);
        QCOMPARE(alerts.alerts().size(), 1);
        // The text names the number of reporters who would be cut off, two here.
        QCOMPARE(alerts.alerts().last().request.text, HomeViewModel::LEAVE_TEXT.arg(2));
        QCOMPARE(alerts.alerts().last().request.defaultButton, AlertRequest::CANCEL_BUTTON);
        // Alerts are answered by their position in the list of all that were shown: 0 is the
        // logout, 1 the quit, 2 the removal further down.
        QVERIFY(alerts.answer(0, AlertRequest::CANCEL_BUTTON));
        QVERIFY(raised.isEmpty());
        _home->choose(HomeMenus::QUIT);
        QVERIFY(alerts.answer(1, HomeViewModel::QUIT_BUTTON));
        QCOMPARE(raised, QStringList{HomeViewModel::CLOSE});

        ConnectionRowModel row;
        row.setList(_home->connections());
        row.setIndex(1);
        row.pressClose();
        // User 2 is off air and is removed at once, without an alert.
        QCOMPARE(_connection->calls, QStringList{"disconnectUser:2"});
        row.setIndex(0);
        row.pressClose();
        // The press on the row of the user on air has only asked so far; nothing more has reached
        // the connection.
        QCOMPARE(_connection->calls.size(), 1);
        QCOMPARE(alerts.alerts().last().request.text,
                 HomeViewModel::REMOVE_ON_AIR_TEXT.arg("Reporter 1"));
        // Only the answer lets the removal through.
        QVERIFY(alerts.answer(2, HomeViewModel::REMOVE_BUTTON));
        QCOMPARE(_connection->calls, (QStringList{"disconnectUser:2", "disconnectUser:1"}));
    }

    // The counterpart of leavingAndRemovingOnAirAsk(): with no reporter to cut off, the event is
    // raised directly.
    void nobodyConnectedLeavesWithoutAsking()
    {
        _microphones->add("A");
        build();
        QStringList raised;
        _home->addEventListener(LoginEvent::DO_LOGOUT,
                                [&raised](const Event& event) { raised << event.type(); });
        _home->choose(HomeMenus::LOG_OUT);
        QVERIFY(_services->alerts.alerts().isEmpty());
        QCOMPARE(raised, QStringList{LoginEvent::DO_LOGOUT});
    }

    void theTrayHearsOfArrivalsAndMenuChoices()
    {
        FakeTrayService tray;
        // Registered before build(), so that the screen finds the tray and can listen to it.
        ServiceLocator::addService<ISystemTrayService>(&tray);
        _microphones->add("A");
        build();
        _connection->admit("1");
        _connection->admit("2");
        _home->choose(HomeMenus::VERSION_INFORMATION);
        _home->choose(HomeMenus::CHECK_FOR_UPDATES);
        // Plays the tray's announcement that an update is about to be installed. The screen
        // answers by logging the connection out, which is the only call recorded below.
        tray.prepareUpdate();
        // Positions in the messages count from 1, and the menu choices follow in the order in
        // which they were made.
        QCOMPARE(tray.calls,
                 (QStringList{"Tessavo Client Connected!: Reporter 1 has connected to this "
                              "receiver instance in position 1",
                              "Tessavo Client Connected!: Reporter 2 has connected to this "
                              "receiver instance in position 2",
                              "showApplicationVersion", "checkForUpdates"}));
        QCOMPARE(_connection->calls, QStringList{"logout"});
        // Disposed while the tray still exists, so that the listener can be taken off before the
        // service is removed.
        _home->dispose();
        QVERIFY(!tray.hasEventListener(SystemTrayServiceEvent::PREPARING_UPDATE));
        ServiceLocator::removeService<ISystemTrayService>();
    }

    // Disposed, the screen follows none of its sources: a popped screen does not wait for its
    // item to go before it stops acting on the connection.
    void disposeStopsFollowingEverySource()
    {
        FakeTrayService tray;
        ServiceLocator::addService<ISystemTrayService>(&tray);
        // Runs on each way out of the test, so the address of the local tray does not stay in the
        // locator.
        const auto removeTray =
            qScopeGuard([] { ServiceLocator::removeService<ISystemTrayService>(); });
        _microphones->add("A");
        build();
        // Frames are followed only once somebody is connected. Without a user, "frames" would be
        // missing from the first check.
        _connection->admit("1");
        const QStringList connectionTypes{ConnectionEvent::CHANGE,
                                          ConnectionEvent::STATUS_CHANGE,
                                          ConnectionEvent::NEW_CONNECTION,
                                          ConnectionEvent::DISCONNECTED,
                                          ConnectionEvent::ACTIVATED_OUTGOING_STREAM,
                                          ConnectionEvent::DEACTIVATED_OUTGOING_STREAM,
                                          ConnectionEvent::LIVE_DELAY_UPDATED,
                                          ConnectionEvent::PREVIEW_CHANGED};
        const QStringList rowTypes{ConnectionEvent::ACTIVATE_OUTGOING_STREAM,
                                   ConnectionEvent::DEACTIVATE_OUTGOING_STREAM,
                                   ConnectionEvent::ACTIVATE_INCOMING_STREAM,
                                   ConnectionEvent::DEACTIVATE_INCOMING_STREAM,
                                   ConnectionEvent::DISCONNECT,
                                   ConnectionEvent::PREVIEW_INCOMING_STREAM,
                                   ConnectionEvent::END_PREVIEW};
        // Returns names and not a number, so a failure after dispose() says which source is still
        // followed.
        const auto following = [&] {
            QStringList heard;
            for (const QString& type : connectionTypes) {
                if (_connection->hasEventListener(type))
                    heard << "connection " + type;
            }
            for (const QString& type : rowTypes) {
                if (_home->connections()->hasEventListener(type))
                    heard << "rows " + type;
            }
            if (_socket->hasEventListener(RemoteControlSocketService::CHANGE))
                heard << "socket";
            if (tray.hasEventListener(SystemTrayServiceEvent::PREPARING_UPDATE))
                heard << "tray";
            if (_services->frames.hasEventListener(IFrameClock::ENTER_FRAME))
                heard << "frames";
            return heard;
        };
        // The 3 are the socket, the tray and the frames. With eight connection types and seven row
        // types the sum is 18. This check comes first because an empty list after dispose() proves
        // nothing unless the list was full before.
        QCOMPARE(following().size(), connectionTypes.size() + rowTypes.size() + 3);
        _home->dispose();
        QCOMPARE(following(), QStringList());
    }

    // The header's menus open in the window's drop-down list: a choice runs its entry, a
    // disabled one cannot be chosen, and a screen gone before the choice hears nothing.
    void menusOpenInTheDropDownList()
    {
        // The drop-down list is shared by the whole program, so it is closed even if a check fails
        // halfway.
        const auto closeList = qScopeGuard([] { DropdownListManager::dismiss(); });
        _microphones->add("A");
        build();
        // Only its address matters: it is what the list reports as its source.
        QObject button;
        _home->openMoreMenu(&button);
        QVERIFY(DropdownListManager::isOpen());
        QCOMPARE(DropdownListManager::source(), &button);
        const QList<DropdownEntry> shown = DropdownListManager::entries();
        const QList<HomeMenuEntry> entries = _home->moreEntries();
        QCOMPARE(shown.size(), entries.size());
        // The list keeps the order of the menu, so an index into one is good for the other. The
        // choices below depend on that.
        for (qsizetype i = 0; i < shown.size(); ++i) {
            QCOMPARE(shown.at(i).label, entries.at(i).text);
            QCOMPARE(shown.at(i).enabled(), entries.at(i).enabled);
        }
        // Entries are equal only when text and enabled state both match, hence the false.
        // indexOf() gives -1 for a missing entry, which the next line rules out.
        const int idleStop =
            int(entries.indexOf(HomeMenuEntry{HomeMenus::STOP_SOCKET_IDLE, false}));
        QVERIFY(idleStop >= 0);
        // A refused choice leaves the list open, so the next one can follow without opening the
        // menu again.
        QVERIFY(!DropdownListManager::choose(idleStop));
        QSignalSpy asked(_home.get(), &HomeViewModel::bufferTimeDialogRequested);
        QVERIFY(DropdownListManager::choose(
            int(entries.indexOf(HomeMenuEntry{HomeMenus::BUFFER_TIME}))));
        QCOMPARE(asked.size(), 1);
        // A choice that was accepted closes the list.
        QVERIFY(!DropdownListManager::isOpen());

        QStringList raised;
        _home->addEventListener(LoginEvent::DO_LOGOUT,
                                [&raised](const Event& event) { raised << event.type(); });
        _home->openAccountMenu(&button);
        QCOMPARE(DropdownListManager::entries().at(0).label, HomeMenus::LOG_OUT);
        QVERIFY(DropdownListManager::choose(0));
        QCOMPARE(raised, QStringList{LoginEvent::DO_LOGOUT});
        _home->openAccountMenu(&button);
        // The screen goes while its menu is still open, so the choice below meets an action whose
        // owner no longer exists.
        _home.reset();
        // The list itself still accepts the choice, but no second event is raised.
        QVERIFY(DropdownListManager::choose(0));
        QCOMPARE(raised.size(), 1);
    }

    void statusFollowsTheConnection()
    {
        _microphones->add("A");
        build();
        _connection->statusText = "Connected";
        // Changing the fake's text is not enough: the screen keeps the old line until
        // STATUS_CHANGE tells it to read again.
        QVERIFY(_home->status().startsWith("Waiting"));
        _connection->raise(ConnectionEvent::STATUS_CHANGE);
        QCOMPARE(_home->status(), "Connected  |  Remote control socket disabled");
    }

private:
    // Kept apart from init(), because the constructor already reads the microphones, the
    // preferences and the registered services.
    void build() { _home = std::make_unique<HomeViewModel>(_services->context()); }

    std::unique_ptr<HomeServices> _services;
    // This and the next two point into _services and are set again by each init().
    FakeHomeConnection* _connection = nullptr;
    FakeMicrophoneList* _microphones = nullptr;
    RemoteControlSocketService* _socket = nullptr;
    std::unique_ptr<HomeViewModel> _home;
};

// No window and no QML are involved, so an application without a GUI is enough.
QTEST_GUILESS_MAIN(TestHomeViewModel)
#include "tst_homeviewmodel.moc"
