/*
 * Loads the real home screen QML into a window for each test and drives it with mouse and key
 * events, then checks both what the items show and which calls the fake connection recorded. Data
 * runs from the fakes through HomeViewModel into the QML items, and a press runs the other way
 * into the connection's list of calls. Items are looked up by object name: rows and labels below
 * the view's root object, open pop-ups below the window's content item. Much of the screen changes
 * only after events, polish or a transition, so checks poll or settle before they read it.
 */
#include "BuiltTheme.h"
#include "HomeServices.h"
#include "HomeWindowSizes.h"
#include "receiver/Preferences.h"
#include "receiver/controls/DelayGraphItem.h"
#include "receiver/views/HomeViewModel.h"
#include "shared/theme/ThemeStyles.h"
#include "shared/utils/DropdownListManager.h"
#include "tests/support/WindowFixture.h"

#include <QDir>
#include <QFont>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <memory>

// A static QML module is linked in only when something refers to its plugin class. Without these
// lines the imports in HomeView.qml could not be resolved at run time.
Q_IMPORT_QML_PLUGIN(Tessavo_Receiver_ViewsPlugin)
Q_IMPORT_QML_PLUGIN(Tessavo_Common_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Tessavo_Receiver_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Tessavo_Shared_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Tessavo_Shared_ControlsPlugin)

// The home screen on its own, offscreen: rows pressed with real mouse events. With
// TESSAVO_SCREENSHOTS set, each state is also written there as a PNG.
class TestHomeView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Qt Quick reads this when it sets up its first window, so it has to be set before a view
        // exists. The software backend draws without a GPU.
        qputenv("QT_QUICK_BACKEND", "software");
        QString error;
        // The theme is loaded once for the whole run; init() attaches it to each new engine.
        QVERIFY2(_theme.load(&error), qPrintable(error));
    }
    // ThemeStyles is reached through a global instance, so the theme is taken out of it before
    // _theme, a member of this object, is destroyed.
    void cleanupTestCase() { ThemeStyles::instance()->install(nullptr); }

    // Builds everything anew for each test, from the inside out: services, view model, view, then
    // the drop-down bubble. cleanup() takes them down in the opposite order.
    void init()
    {
        // Comes first because its constructor sets the profile folder and registers the services
        // that the view model finds.
        _services = std::make_unique<HomeServices>();
        _connection = &_services->connection;
        // Set after HomeServices, so that the value goes to the temporary profile, and before the
        // view model and the view are built.
        Preferences::setEnableMuteChannel(true);
        _services->microphones.add("Built-in Audio Analog Stereo")->setActivityLevel(35);
        _services->microphones.add("USB Headset Microphone");
        _home = std::make_unique<HomeViewModel>(_services->context());
        _view = std::make_unique<QQuickView>();
        _view->engine()->addImportPath("qrc:/");
        _theme.attach(*_view->engine());
        // Initial properties are applied while the root object is being created, so they must be
        // given before setSource().
        _view->setInitialProperties({{"viewModel", QVariant::fromValue(_home.get())}});
        // The root item takes the view's size, which is what lets a test change the layout with
        // _view->resize().
        _view->setResizeMode(QQuickView::SizeRootObjectToView);
        _view->resize(640, 720);
        _view->setSource(QUrl("qrc:/Tessavo/Receiver/Views/HomeView.qml"));
        // A qrc source loads synchronously, so the status is final here. On a failure the message
        // holds the QML errors.
        QVERIFY2(_view->status() == QQuickView::Ready, qPrintable(errors()));
        // The window's drop-down bubble, as the window's root has it.
        QQmlComponent bubble(_view->engine(),
                             QUrl("qrc:/Tessavo/Shared/Controls/DropdownBubble.qml"));
        // The parent given here is the item the bubble is shown in, not a QObject owner, so
        // _bubble has to own it and cleanup() has to delete it before the view.
        _bubble.reset(bubble.createWithInitialProperties(
            {{"parent", QVariant::fromValue(_view->contentItem())}}));
        QVERIFY2(_bubble, qPrintable(bubble.errorString()));
        _view->show();
        // Clicks, focus and drawing need a window that is on screen, even on an offscreen
        // platform.
        QVERIFY(QTest::qWaitForWindowExposed(_view.get()));
    }
    void cleanup()
    {
        // The drop-down list is global state: a menu left open by one test would still be open in
        // the next.
        DropdownListManager::dismiss();
        // The bubble sits in the view's content item and was created by the view's engine, so it
        // goes before the view. The view goes before the view model its bindings read, and the
        // view model before the services it listens to.
        _bubble.reset();
        _view.reset();
        _home.reset();
        _services.reset();
    }

    void emptyScreenShowsTwoEmptyRows()
    {
        // row() is null until the list has created its items, hence the polling.
        QTRY_VERIFY(row(2));
        QCOMPARE(text(row(1), "lblConnectionName"), QString("Empty"));
        QCOMPARE(text(row(2), "lblNumber"), QString("2"));
        // A padding row has no user, so there is nobody to send a cue to and its button is
        // disabled.
        QVERIFY(!child(row(2), "btnTX")->isEnabled());
        QCOMPARE(child<QQuickItem>(_view->rootObject(), "lblStatus")->property("text").toString(),
                 "Waiting for incoming connection...  |  Remote control socket disabled");
        screenshot("home-empty");
        // The picker's text is as large as the label above it.
        QCOMPARE(child(_view->rootObject(), "plMicrophones")
                     ->property("font")
                     .value<QFont>()
                     .pixelSize(),
                 child(_view->rootObject(), "lblSelectInputDevice")
                     ->property("font")
                     .value<QFont>()
                     .pixelSize());
    }

    void rowButtonsTakeRealClicks()
    {
        // Wide enough for one-line rows, so that the three show at once.
        _view->resize(800, 720);
        _connection->admit("1");
        _connection->admit("2");
        _connection->admit("3");
        // Slots count from 0 and rows from 1: slot 0 belongs to user 1 in row 1. Its delay of 0.1
        // is the one that reads "Delay: Minimal" below.
        _connection->channelSlots.at(0)->setNumDelay(0.1);
        _connection->channelSlots.at(1)->setNumDelay(-1);
        _connection->raise(ConnectionEvent::CHANGE);
        QTRY_VERIFY(row(3));
        QCOMPARE(text(row(2), "lblConnectionName"), QString("Reporter 2"));
        QCOMPARE(text(row(1), "lblConnectionDelay"), QString("Delay: Minimal"));
        screenshot("home-three-reporters");

        click(row(2), "btnTX");
        click(row(2), "btnMuteChannel");
        // User 3 is not on air, so the removal reaches the connection without a question. For user
        // 1, the first admitted, the screen would ask first.
        click(row(3), "btnClose");
        // The whole list is compared, so a press that also fell through to its row would show up
        // here as an extra activateIncomingStream call.
        QCOMPARE(_connection->calls,
                 (QStringList{"activateOutgoingStream:2", "muteUser:2", "disconnectUser:3"}));
        // None of the presses selected a row; a click on the name does.
        click(row(2), "lblConnectionName");
        QCOMPARE(_connection->calls.last(), QString("activateIncomingStream:2"));
        // The button's checked look follows the slot's state, so the test sets that state and
        // waits for the binding.
        _connection->channelSlots.at(1)->setBlnTxActive(true);
        QTRY_VERIFY(child(row(2), "btnTX")->property("checked").toBool());
        _services->clock.advance(200);
        screenshot("home-cue-on");
    }

    void previewAndDelayInTheRows()
    {
        _connection->admit("1");
        _connection->admit("2");
        // Slot delays are in seconds: 0.183 here is the "183 ms" expected in the row.
        _connection->channelSlots.at(0)->setNumDelay(0.183);
        // Twenty events 50 ms apart cover one second of fake time, two of the half seconds the
        // graph works in.
        for (int i = 0; i < 20; ++i) {
            _connection->raise(ConnectionEvent::LIVE_DELAY_UPDATED,
                               _connection->channelSlots.at(0)->usrUser());
            _services->clock.advance(50);
        }
        // Tells the screen to read the preview state again, so that the rows offer their preview
        // buttons.
        _connection->raise(ConnectionEvent::PREVIEW_CHANGED);
        QTRY_VERIFY(row(2));
        // The delay text stays as it is; the milliseconds stand beside it.
        QCOMPARE(text(row(1), "lblConnectionDelay"), QString("Delay: Minimal"));
        QCOMPARE(text(row(1), "lblConnectionDelayMs"), QString("183 ms"));
        // User 2 never had a delay event, so its row has no milliseconds to show.
        QVERIFY(!child(row(2), "lblConnectionDelayMs")->isVisible());
        auto* graph = qobject_cast<DelayGraphItem*>(child(row(1), "delayHistoryGraph"));
        QVERIFY(graph);
        // The rows stay: the one that took the slot is laid out again at the next polish.
        QTRY_VERIFY(graph->width() > 0);
        // A gap in the measurements would split the curve; events without a pause give a single
        // line.
        QCOMPARE(graph->lines().size(), 1);
        // The newest half second is drawn at the right edge, at the top: the minute's peak.
        QCOMPARE(graph->lines().first().last(), QPointF(graph->width(), DelayGraphItem::INSET));

        // The user on air cannot be previewed; the waiting one can, by a real click.
        QVERIFY(child(row(1), "btnPreview")->isVisible());
        QVERIFY(!child(row(1), "btnPreview")->isEnabled());
        click(row(2), "btnPreview");
        // The press on the disabled button's neighbour is the only call: nothing was recorded for
        // user 1, who is on air.
        QCOMPARE(_connection->calls, QStringList{"previewUser:2"});
        QTRY_VERIFY(child(row(2), "btnPreview")->property("checked").toBool());
        screenshot("home-preview");
        click(row(2), "btnPreview");
        // A second press on the same button ends the preview, which the fake records as a preview
        // of no user.
        QCOMPARE(_connection->calls.last(), QString("previewUser:none"));
        QTRY_VERIFY(!child(row(2), "btnPreview")->property("checked").toBool());
    }

    // Only user 1 is connected, so row 2 is padding and its mute button stays disabled although
    // muting is switched on in the preferences.
    void lostAudioShowsTheWarning()
    {
        _connection->admit("1");
        auto* icon = child<QQuickItem>(_view->rootObject(), "ilNoAudioWarningIcon");
        QVERIFY(!icon->isVisible());
        QVERIFY(!child(row(2), "btnMuteChannel")->isEnabled());
        // Eleven frames of 0.5 seconds make 5.5 seconds of silence, past the five seconds after
        // which the warning rises.
        _services->frames.frames(11, 0.5);
        QVERIFY(icon->isVisible());
        screenshot("home-lost-audio");
    }

    // Goes the whole way from the menu entry over the dialog to a listening socket. Menu entries
    // and dialog fields are searched from the content item, because open pop-ups are not below the
    // view's root object.
    void socketStartsFromTheMoreMenu()
    {
        click(_view->rootObject(), "btnMore");
        waitOpened("dropdownBubble");
        // While the socket is idle the entry is disabled and carries the longer text; once it
        // listens, the entry reads "Stop Remote Control".
        QVERIFY(!find(_view->contentItem(), "menuEntry_Stop Remote Control Socket")->isEnabled());
        screenshot("home-more-menu");
        click(_view->contentItem(), "menuEntry_Start Remote Control Socket");
        waitOpened("socketSetupDialog");
        // Only the address is filled in. The port stays as the dialog offers it, so the status is
        // checked for the address alone.
        find(_view->contentItem(), "tiIP")->setProperty("text", "127.0.0.1");
        screenshot("home-socket-dialog");
        click(_view->contentItem(), "btnStart");
        QVERIFY(_services->socket.isListening());
        QTRY_VERIFY(text(_view->rootObject(), "lblStatus").contains("listening to IP 127.0.0.1"));
        // Stops listening before the fixture is taken down.
        _services->socket.closeSockets();
    }

    // A socket started from the command line, before this screen, and stopped from the menu:
    // the status follows both, and at the default width the port stays readable.
    void socketStartedElsewhereShowsUntilStopped()
    {
        _view->resize(480, 720);
        QString error;
        // Port 0 lets the system pick a free port, so parallel runs do not collide. The number
        // differs from run to run and is not compared.
        QVERIFY2(_services->socket.listen(0, "127.0.0.1", &error), qPrintable(error));
        QTRY_VERIFY(text(_view->rootObject(), "lblStatus").contains("listening to IP 127.0.0.1"));
        // lblStatus gives the whole line as one text; the two labels checked here are its visible
        // halves, and each must fit without being cut off.
        auto* socket = child(_view->rootObject(), "lblSocketStatus");
        QVERIFY(socket->isVisible());
        QTRY_VERIFY(!socket->property("truncated").toBool());
        QVERIFY(!child(_view->rootObject(), "lblConnectionStatus")->property("truncated").toBool());
        screenshot("home-status-socket-480");
        click(_view->rootObject(), "btnMore");
        waitOpened("dropdownBubble");
        // The entry has its listening text here, without the word "Socket" at the end.
        click(_view->contentItem(), "menuEntry_Stop Remote Control");
        QTRY_COMPARE(text(_view->rootObject(), "lblStatus"),
                     QString("Waiting for incoming connection...  |  Remote control socket "
                             "disabled"));
    }

    // With every row button on, at the window's minimum, default and a wide size: each name
    // keeps a readable width, no button covers the name or leaves the row, and the on-air row
    // shows its tally.
    void rowsStayReadableAtEveryWidth_data() { addHomeWindowSizes(); }
    // Runs once for each size in addHomeWindowSizes(). Geometry is read only after the rows exist,
    // their buttons are visible and a few frames are drawn, because a resize moves the items at a
    // later polish.
    void rowsStayReadableAtEveryWidth()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        _view->resize(width, height);
        for (const char* id : {"1", "2", "3"})
            _connection->admit(id);
        QTRY_VERIFY(row(3));
        QTRY_VERIFY(child(row(1), "btnPreview")->isVisible());
        settle();
        for (int number = 1; number <= 3; ++number) {
            QQuickItem* r = row(number);
            // A list need not create rows outside its visible part, so a row may be null, or lie
            // below the window. With a height of 480, a row that starts at 500 is skipped. Row 1
            // is checked again after the loop, so it cannot be skipped unseen.
            if (!r || !r->isVisible() || r->mapToScene({0, 0}).y() > height)
                continue; // scrolled out of view
            // The name and the buttons may have different parents inside the row, so both are
            // mapped to the row's coordinates before they are compared.
            const QRectF name =
                child(r, "lblConnectionName")
                    ->mapRectToItem(r, {0, 0, child(r, "lblConnectionName")->width(),
                                        child(r, "lblConnectionName")->height()});
            // On failure the message gives the width that was found, which the condition alone
            // would not show.
            QVERIFY2(name.width() >= 120, qPrintable(QString::number(name.width())));
            for (const char* button : {"btnTX", "btnMuteChannel", "btnPreview", "btnClose"}) {
                QQuickItem* b = child(r, button);
                QVERIFY2(b->isVisible(), button);
                const QRectF box = b->mapRectToItem(r, {0, 0, b->width(), b->height()});
                // The rectangles are compared in both directions, so a button that wraps to a line
                // below the name passes even when it lies under it.
                QVERIFY2(!box.intersects(name), button);
                // Half a pixel is allowed on the right for fractional layout positions.
                QVERIFY2(box.right() <= r->width() + 0.5 && box.left() >= 0, button);
                QVERIFY2(box.width() >= 44, button);
            }
        }
        // The first user admitted is the one on air, so only row 1 may show the tally.
        QVERIFY(child(row(1), "lblOnAirTally")->isVisible());
        QVERIFY(!child(row(2), "lblOnAirTally")->isVisible());
        // The header's buttons stay in the window.
        QQuickItem* more = child(_view->rootObject(), "btnMore");
        // Maps the button's right edge to window coordinates; its own x would be relative to its
        // parent.
        QVERIFY(more->mapToScene({more->width(), 0}).x() <= width);
        screenshot(QStringLiteral("home-rows-%1").arg(width));
    }

    // By keyboard alone: Tab reaches the list, Down moves to the second row and Enter puts it
    // on air; Tab goes on to the rows' buttons, each showing its focus, and Space presses one.
    void rowsWorkByKeyboard()
    {
        _view->resize(800, 720);
        _connection->admit("1");
        _connection->admit("2");
        QTRY_VERIFY(row(2));
        settle();
        auto* list = child(_view->rootObject(), "lConnections");
        // Gives the Tab sequence a known starting point.
        _view->rootObject()->forceActiveFocus();
        // The bound of 20 turns an unreachable list into a failed check instead of an endless
        // loop.
        for (int i = 0; i < 20 && !list->hasActiveFocus(); ++i)
            QTest::keyClick(_view.get(), Qt::Key_Tab);
        QVERIFY(list->hasActiveFocus());
        QVERIFY(child(row(1), "focusRing")->isVisible());
        QTest::keyClick(_view.get(), Qt::Key_Down);
        // currentIndex counts from 0, so 1 is the row that row(2) returns.
        QCOMPARE(list->property("currentIndex").toInt(), 1);
        QVERIFY(child(row(2), "focusRing")->isVisible());
        QTest::keyClick(_view.get(), Qt::Key_Return);
        // The only call is the one Enter made: moving with Down alone must not put anybody on air.
        QCOMPARE(_connection->calls, QStringList{"activateIncomingStream:2"});
        QQuickItem* tx = child(row(1), "btnTX");
        for (int i = 0; i < 20 && !tx->hasActiveFocus(); ++i)
            QTest::keyClick(_view.get(), Qt::Key_Tab);
        QVERIFY(tx->hasActiveFocus());
        // Rows and buttons both have an item called "focusRing", so the search starts at the
        // button to get the button's own.
        QVERIFY(child(tx, "focusRing")->isVisible());
        // Once the focus is on a button, the row that was current no longer shows its ring.
        QVERIFY(!child(row(2), "focusRing")->isVisible());
        screenshot("home-keyboard-focus");
        const qsizetype before = _connection->calls.size();
        QTest::keyClick(_view.get(), Qt::Key_Space);
        QCOMPARE(_connection->calls.size(), before + 1);
        // The ending fits both activateOutgoingStream and deactivateOutgoingStream. What counts
        // here is that Space presses the cue button of user 1, and does so once.
        QVERIFY(_connection->calls.last().endsWith("OutgoingStream:1"));
    }

    void bufferTimeStepsFromTheCurrentValue()
    {
        // Set before the dialog is opened, since the dialog starts from the connection's value.
        _connection->bufferTime = 2;
        click(_view->rootObject(), "btnMore");
        waitOpened("dropdownBubble");
        click(_view->contentItem(), "menuEntry_Buffer Time");
        waitOpened("bufferTimeDialog");
        QQuickItem* stepper = find(_view->contentItem(), "numericStepper");
        QVERIFY(stepper);
        QCOMPARE(stepper->property("currentValue").toDouble(), 2.0);
        // One step is 0.1, so the stepper goes from 2.0 to 2.1.
        QMetaObject::invokeMethod(stepper, "increase");
        screenshot("home-buffer-time");
        click(_view->contentItem(), "btnOk");
        // QCOMPARE compares floating-point numbers with a tolerance, so a value reached by adding
        // 0.1 may be compared with 2.1.
        QCOMPARE(_connection->bufferTime, 2.1);
    }

    // The settings window shows the stored settings; its closing applies them.
    void advancedSettingsOpenLoadedAndApplyOnClose()
    {
        // Stored before the menu entry is chosen, because the window's settings are loaded when it
        // is asked for.
        Preferences::setSendLatency(true);
        click(_view->rootObject(), "btnMore");
        waitOpened("dropdownBubble");
        click(_view->contentItem(), "menuEntry_Advanced settings");
        waitOpened("advancedSettingsWindow");
        QQuickItem* sendLatency = find(_view->contentItem(), "cbSendLatency");
        QVERIFY(sendLatency);
        QVERIFY(sendLatency->property("checked").toBool());
        // Opening the window applies nothing yet.
        QVERIFY(!_connection->calls.contains("updateSettings"));
        // Cancel is pressed on purpose: this way of closing also has to apply the settings, and
        // exactly once.
        click(_view->contentItem(), "btnCancel");
        // The window is destroyed when it closes, and that takes the event loop some turns. The
        // test waits until it can no longer be found.
        QTRY_VERIFY(!_view->rootObject()->findChild<QObject*>("advancedSettingsWindow"));
        QCOMPARE(_connection->calls.count("updateSettings"), 1);
    }

    // By keyboard alone: Up steps, Escape drops the change (also at the next opening), Enter
    // takes what the stepper shows.
    void bufferTimeDialogTakesKeysAndCancelDropsTheChange()
    {
        _connection->bufferTime = 2;
        // The order matters. Escape comes first, and the second pass checks that the stepper
        // starts at 2.0 again, so the dropped 2.1 was not kept. Return then takes the 2.1 of the
        // second pass.
        for (const Qt::Key close : {Qt::Key_Escape, Qt::Key_Return}) {
            click(_view->rootObject(), "btnMore");
            waitOpened("dropdownBubble");
            click(_view->contentItem(), "menuEntry_Buffer Time");
            waitOpened("bufferTimeDialog");
            QQuickItem* stepper = find(_view->contentItem(), "numericStepper");
            QVERIFY(stepper);
            // Keys go to the item with focus, so the test waits until the stepper has it.
            QTRY_VERIFY(stepper->hasActiveFocus());
            QCOMPARE(stepper->property("currentValue").toDouble(), 2.0);
            QTest::keyClick(_view.get(), Qt::Key_Up);
            QCOMPARE(stepper->property("currentValue").toDouble(), 2.1);
            QTest::keyClick(_view.get(), close);
            auto* dialog = _view->rootObject()->findChild<QObject*>("bufferTimeDialog");
            // This dialog is hidden when it closes and can still be found, so its visible property
            // is what tells.
            QTRY_VERIFY(!dialog->property("visible").toBool());
        }
        QCOMPARE(_connection->bufferTime, 2.1);
    }

private:
    // Numbers count from 1, as the rows show them. Null while the list has not created that row,
    // so callers poll with QTRY_VERIFY first.
    QQuickItem* row(int number)
    {
        return find(_view->rootObject(), "connectionRow" + QString::number(number));
    }
    // List rows are children of the list's items, not of its QObject tree.
    static QQuickItem* find(QQuickItem* parent, const QString& name)
    {
        // A null parent gives null, so a lookup inside a row that does not exist ends in a warning
        // from child().
        if (!parent)
            return nullptr;
        // Goes through the visual tree depth first, and the first match wins. A name used more
        // than once needs a parent close enough to the wanted item.
        for (QQuickItem* item : parent->childItems()) {
            if (item->objectName() == name)
                return item;
            if (QQuickItem* found = find(item, name))
                return found;
        }
        return nullptr;
    }
    // Null both when the name is missing and when the item is not a T. The warning names the item,
    // so the log says which lookup failed.
    template <typename T = QQuickItem> static T* child(QQuickItem* parent, const QString& name)
    {
        auto* found = qobject_cast<T*>(find(parent, name));
        if (!found)
            qWarning() << "no" << name;
        return found;
    }
    // A missing item gives an empty string, so a polling check can go on until the item appears.
    static QString text(QQuickItem* parent, const QString& name)
    {
        auto* item = child(parent, name);
        return item ? item->property("text").toString() : QString();
    }
    // Pop-ups open with a transition; clicks wait for its end.
    void waitOpened(const QString& name)
    {
        // The bubble has no QObject parent, so findChild() on the root object would not reach it.
        QObject* popup = name == "dropdownBubble" ? _bubble.get()
                                                  : _view->rootObject()->findChild<QObject*>(name);
        QVERIFY2(popup, qPrintable(name));
        QTRY_VERIFY2(popup->property("opened").toBool(), qPrintable(name));
        settle();
    }
    // A few drawn frames, so that what changed (a pop-up's place, a painted face) is on screen.
    void settle() { WindowFixture{_view.get()}.settle(); }
    // Sends the click through the window to the item's place, so an item that is hidden counts as
    // a failure and is not pressed behind the user's back.
    void click(QQuickItem* parent, const QString& name)
    {
        QQuickItem* item = child(parent, name);
        QVERIFY(item && item->isVisible());
        QVERIFY(WindowFixture{_view.get()}.click(item));
    }
    // Settles first, so that the picture shows the finished state and not the middle of a
    // transition.
    void screenshot(const QString& name)
    {
        settle();
        QVERIFY(WindowFixture{_view.get()}.shoot(name));
    }
    QString errors() const
    {
        QStringList list;
        for (const auto& error : _view->errors())
            list << error.toString();
        return list.join('\n');
    }

    // The members are declared in the order in which they depend on each other. Destruction runs
    // backwards through them, the same order that cleanup() uses.
    BuiltTheme _theme;
    std::unique_ptr<HomeServices> _services;
    // Points into _services and is valid only between init() and cleanup().
    FakeHomeConnection* _connection = nullptr;
    std::unique_ptr<HomeViewModel> _home;
    std::unique_ptr<QQuickView> _view;
    std::unique_ptr<QObject> _bubble;
};

// Creates a GUI application, which QQuickView needs.
QTEST_MAIN(TestHomeView)
#include "tst_homeview.moc"
