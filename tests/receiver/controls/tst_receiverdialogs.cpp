/*
 * Loads QML dialogs by file name into a shown QQuickWindow, works them with mouse and key events,
 * and then compares item properties, emitted signals and the stored preferences. One sound fixture
 * and one theme serve the whole run, while init() renews the profile folder, the engine and the
 * window before each test or data row. A test sets its preferences first and then calls open(),
 * which builds the pop-up and, for the settings window and the as-run log, the model behind it.
 * From there item() finds controls by object name, scrollTo() brings them into the viewport and
 * click() presses them. Pop-ups must go before the models, window and engine they use, which fixes
 * the order in cleanup(), in open() and among the members.
 */
#include "platform/time/SystemClock.h"
#include "receiver/BroadcastPreferences.h"
#include "receiver/NewsroomPreferences.h"
#include "receiver/Preferences.h"
#include "receiver/controls/AdvancedSettingsModel.h"
#include "receiver/controls/AsRunLogModel.h"
#include "receiver/models/OutputPickersModel.h"
#include "receiver/services/AsRunLogStore.h"
#include "receiver/services/NewsroomOutputs.h"
#include "shared/theme/ThemeStyles.h"
#include "shared/utils/ServiceLocator.h"
#include "tests/receiver/views/BuiltTheme.h"
#include "tests/support/PulseAudioFixture.h"
#include "tests/support/RecordingAlertPresenter.h"
#include "tests/support/WindowFixture.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <functional>
#include <memory>

// Statically linked QML plugins have to be named in the executable, or the linker may drop them
// and the engine could not resolve their types.
Q_IMPORT_QML_PLUGIN(Tessavo_Common_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Tessavo_Receiver_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Tessavo_Shared_ThemePlugin)

// The socket setup dialog and the advanced settings window in a real window, offscreen, typed
// into and clicked with real events.
class TestReceiverDialogs : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the first init(). A QVERIFY that fails here makes Qt Test skip the test
    // functions, so none runs without the sound fixture or the theme.
    void initTestCase()
    {
        // Qt Quick picks its renderer when the first window is set up, so the variable has to be
        // set before init() makes one. The software renderer needs no graphics hardware.
        qputenv("QT_QUICK_BACKEND", "software");
        // Before anything talks to a sound server.
        QVERIFY2(_pulse.start(), qPrintable(_pulse.error()));
        // qPrintable(error) is evaluated only when the check fails, after load() has had the
        // chance to fill in the text.
        QString error;
        QVERIFY2(_theme.load(&error), qPrintable(error));
    }
    // Clears the shared ThemeStyles instance while _theme, a member of this object, still exists.
    void cleanupTestCase() { ThemeStyles::instance()->install(nullptr); }
    // Runs before each data row as well as each plain test, so a row starts with an untouched
    // dialog and an empty profile folder.
    void init()
    {
        // The new folder exists before the assignment deletes the previous one, so the two paths
        // differ. Preferences is pointed at it before a dialog or model is made.
        _profile = std::make_unique<QTemporaryDir>();
        Preferences::setProfileFolder(_profile->path());
        _engine = std::make_unique<QQmlEngine>();
        _engine->addImportPath("qrc:/");
        _theme.attach(*_engine);
        _window = std::make_unique<QQuickWindow>();
        _window->resize(640, 720);
        _window->show();
        _window->requestActivate();
        // Key events reach the focused item of an active window; without this wait
        // hasActiveFocus() could stay false and typed keys would be lost.
        QVERIFY(QTest::qWaitForWindowActive(_window.get()));
    }
    // Reverse of the order of creation: the pop-up sits in the window's item tree and runs on the
    // engine, so it goes first and the engine last. The models are left in place; open() replaces
    // them later.
    void cleanup()
    {
        _popup.reset();
        _window.reset();
        _engine.reset();
    }

    // Rows pair the keys typed with the text that should remain. Letters are dropped singly, so
    // "8a0b8" leaves 808. Length is capped too: a port keeps five digits, and "192.168.100.1001",
    // sixteen characters, loses its last and ends as 192.168.100.100.
    void socketInputsTakeOnlyTheirCharacters_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("port letters") << "tiPort"
                                      << "8a0b8"
                                      << "808";
        QTest::newRow("port sixth digit") << "tiPort"
                                          << "123456"
                                          << "12345";
        QTest::newRow("address letters") << "tiIP"
                                         << "127.0.0.x1"
                                         << "127.0.0.1";
        QTest::newRow("address sixteenth") << "tiIP"
                                           << "192.168.100.1001"
                                           << "192.168.100.100";
    }
    // Checks the untouched defaults first, then types into the named field. The comparison is on
    // the field's own text, so it shows what the input let through and not what the dialog makes
    // of it later.
    void socketInputsTakeOnlyTheirCharacters()
    {
        QFETCH(QString, input);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        open("SocketSetupDialog");
        QCOMPARE(_popup->property("port").toString(), QString("0"));
        QCOMPARE(_popup->property("ip").toString(), QString("0.0.0.0"));
        QQuickItem* field = item(input);
        QVERIFY(field);
        // The field starts with its default text. Emptying it keeps those characters out of the
        // result and out of the length limit.
        field->setProperty("text", QString());
        click(field);
        QTRY_VERIFY(field->hasActiveFocus());
        // One key event per character, so a refused one is dropped by itself and the following
        // ones still go in.
        for (const QChar c : typed)
            QTest::keyClick(_window.get(), c.toLatin1());
        QCOMPARE(field->property("text").toString(), shown);
    }

    // Checks the layout in pixels, then that Start emits its signal once and hides the dialog.
    void socketLabelsLineUpTheInputs()
    {
        open("SocketSetupDialog");
        QQuickItem* portLabel = item("lblPort");
        QQuickItem* ipLabel = item("lblIP");
        QQuickItem* port = item("tiPort");
        QQuickItem* ip = item("tiIP");
        QCOMPARE(portLabel->width(), ipLabel->width());
        QCOMPARE(port->x() - (portLabel->x() + portLabel->width()), 10.0);
        // Each x() is relative to the item's own parent, so the two inputs are compared in scene
        // coordinates.
        QCOMPARE(port->mapToScene({}).x(), ip->mapToScene({}).x());
        QCOMPARE(portLabel->y() + portLabel->height() / 2, port->y() + port->height() / 2);
        screenshot("socket-setup-dialog");
        // The signal is looked up by its text, since _popup is held as a plain QObject and offers
        // no C++ member to point at.
        QSignalSpy started(_popup.get(), SIGNAL(started()));
        click(item("btnStart"));
        QCOMPARE(started.size(), 1);
        QVERIFY(!_popup->property("visible").toBool());
    }

    // In a window 400 high the limit is 400 * 0.8 = 320, so the settings must come out between 300
    // and 320 high. Their content has to be taller than the scroller, otherwise there would be
    // nothing to scroll.
    void settingsWindowScrollsWithinMostOfTheWindow()
    {
        _window->resize(640, 400);
        // The content item follows the window's size through events, so the new height is waited
        // for before the pop-up is laid out against it.
        QTRY_COMPARE(_window->contentItem()->height(), 400.0);
        open("AdvancedSettingsWindow");
        const double height = _popup->property("height").toDouble();
        QVERIFY(height <= 400 * 0.8);
        QVERIFY(height >= 300);
        QVERIFY(_popup->property("width").toDouble() >= 300);
        QQuickItem* scroller = item("settingsScroller");
        QVERIFY(scroller->property("contentHeight").toDouble() > scroller->height());
        screenshot("advanced-settings");
        QSignalSpy closed(_popup.get(), SIGNAL(windowClosed()));
        Preferences::setSendLatency(true);
        click(item("btnCancel"));
        QCOMPARE(closed.size(), 1);
    }

    // The reset time steps by hours and minutes from the keyboard and is saved by Ok; Escape
    // is Cancel.
    void resetTimeTakesKeysAndEscapeCancels()
    {
        // 3:59 puts the minutes on their last value, so one step up shows whether they wrap. Only
        // the time of day is compared later, not the date.
        Preferences::setDailyResetTime(QDateTime(QDate(2000, 2, 1), QTime(3, 59)));
        open("AdvancedSettingsWindow");
        QQuickItem* hours = item("nsResetHours");
        QQuickItem* minutes = item("nsResetMinutes");
        QVERIFY(hours && minutes);
        QCOMPARE(hours->property("displayText").toString(), QString("03"));
        minutes->forceActiveFocus();
        QTest::keyClick(_window.get(), Qt::Key_Up);
        // 59 steps round to 00 instead of stopping at the end of the range.
        QCOMPARE(minutes->property("displayText").toString(), QString("00"));
        hours->forceActiveFocus();
        QTest::keyClick(_window.get(), Qt::Key_Down);
        // By now the fields hold 2:00. After Escape the store must still read 3:59, which shows
        // that the steps alone save nothing.
        QSignalSpy closed(_popup.get(), SIGNAL(windowClosed()));
        QTest::keyClick(_window.get(), Qt::Key_Escape);
        QCOMPARE(closed.size(), 1);
        QCOMPARE(Preferences::dailyResetTime().time(), QTime(3, 59));

        // open() makes a new model and loads it from the preferences, so the fields start at 3:59
        // again and not at the abandoned 2:00.
        open("AdvancedSettingsWindow");
        item("nsResetHours")->forceActiveFocus();
        QTest::keyClick(_window.get(), Qt::Key_Down);
        item("nsResetMinutes")->forceActiveFocus();
        QTest::keyClick(_window.get(), Qt::Key_Up);
        scrollTo("btnOk");
        click(item("btnOk"));
        // Hours went from 3 to 2 and minutes from 59 to 00. Had the minutes carried into the
        // hours, the result would have been 3:00.
        QCOMPARE(Preferences::dailyResetTime().time(), QTime(2, 0));
    }

    // At the default window width nothing runs past the right edge or under the scroll bar,
    // and the last line scrolls fully into view.
    void settingsFitTheDefaultWidth()
    {
        _window->resize(480, 720);
        QTRY_COMPARE(_window->contentItem()->width(), 480.0);
        SystemClock clock;
        NewsroomOutputs outputs(clock);
        // The service is registered by address and lives on this function's stack, so the guard
        // must remove it on each way out, including a failed check. Locals are destroyed in
        // reverse order, which removes the registration before outputs and clock go.
        ServiceLocator::addService<NewsroomOutputs>(&outputs);
        const auto unregister =
            qScopeGuard([] { ServiceLocator::removeService<NewsroomOutputs>(); });
        open("AdvancedSettingsWindow");
        QQuickItem* scroller = item("settingsScroller");
        // The scroller's contentItem is the flickable that does the scrolling. Positions below are
        // measured against it.
        auto* flickable =
            qobject_cast<QQuickItem*>(scroller->property("contentItem").value<QObject*>());
        QVERIFY(flickable);
        const double visibleWidth = scroller->property("availableWidth").toDouble();
        QStringList outside;
        QQuickItem* lowest = nullptr;
        double bottom = 0;
        // Visits the visual tree, parents before children. A hidden item is skipped with
        // everything under it. An unnamed item is not judged itself, but its children still are.
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* parent) {
            for (QQuickItem* child : parent->childItems()) {
                if (!child->isVisible())
                    continue;
                // The mapped box is relative to the viewport. Adding contentX or contentY turns it
                // into a position in the content, which does not depend on how far the view is
                // scrolled. The half pixel allows for rounding in the layout.
                const QRectF box =
                    child->mapRectToItem(flickable, {0, 0, child->width(), child->height()});
                if (!child->objectName().isEmpty() &&
                    box.right() + flickable->property("contentX").toDouble() > visibleWidth + 0.5)
                    outside << child->objectName();
                const double itemBottom = box.bottom() + flickable->property("contentY").toDouble();
                // The comparison is strict and parents come first, so when a control and a part of
                // it end at the same height, the outer one is kept.
                if (!child->objectName().isEmpty() && itemBottom > bottom) {
                    bottom = itemBottom;
                    lowest = child;
                }
                walk(child);
            }
        };
        walk(flickable);
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join(u' ')));
        QVERIFY(lowest);
        // scrollTo() stops at the end of the content. If the content height were short of the
        // lowest control, that control would still end below the viewport and the check on
        // last.bottom() would fail.
        scrollTo(lowest->objectName());
        const QRectF last =
            lowest->mapRectToItem(flickable, {0, 0, lowest->width(), lowest->height()});
        QVERIFY2(last.bottom() <= flickable->height() + 0.5,
                 qPrintable(lowest->objectName() + u' ' + QString::number(last.bottom()) + u' ' +
                            QString::number(flickable->height())));
        screenshot("advanced-settings-480");
        click(item("btnCancel"));
    }

    void newsroomSectionWritesTheStoreAtOnce()
    {
        // Known values are stored before open(), because the model reads the store when the window
        // is made. Recording starts as off, so a single click has to turn it on.
        NewsroomPreferences::setRecordingEnabled(false);
        NewsroomPreferences::setRecordingFolder(_profile->filePath("recordings"));
        NewsroomPreferences::setRecordingFormat(NewsroomPreferences::FORMAT_WAV);
        _window->resize(640, 400);
        open("AdvancedSettingsWindow");
        QCOMPARE(item("lblRecordingFolder")->property("text").toString(),
                 _profile->filePath("recordings"));
        QCOMPARE(item("cbRecordingFormat")->property("currentText").toString(),
                 NewsroomPreferences::FORMAT_WAV);
        // The section is the last one: each control is scrolled into view, as the operator
        // reaches it.
        scrollTo("cbRecordingEnabled");
        screenshot("advanced-settings-newsroom");
        click(item("cbRecordingEnabled"));
        QVERIFY(NewsroomPreferences::recordingEnabled());
        scrollTo("cbLostAudioNotification");
        click(item("cbLostAudioNotification"));
        // The notification was not set beforehand, so this relies on its being on in a new
        // profile: one click turns it off.
        QVERIFY(!NewsroomPreferences::lostAudioNotification());
        scrollTo("btnDefaultRecordingFolder");
        click(item("btnDefaultRecordingFolder"));
        // The folder was set to a path inside the profile, so both the store and the label have to
        // change for these two checks to pass.
        QCOMPARE(NewsroomPreferences::recordingFolder(),
                 NewsroomPreferences::defaultRecordingFolder());
        QCOMPARE(item("lblRecordingFolder")->property("text").toString(),
                 NewsroomPreferences::defaultRecordingFolder());
        click(item("btnCancel"));
    }

    void outputPickersShowAndStoreTheChoice()
    {
        // One picker starts on an id that the sound fixture is not expected to offer, the other on
        // an empty id, which shows as the system default.
        Preferences::setProgrammeOutputDevice("tessavo_gone");
        Preferences::setPreviewOutputDevice({});
        SystemClock clock;
        NewsroomOutputs outputs(clock);
        ServiceLocator::addService<NewsroomOutputs>(&outputs);
        const auto unregister =
            qScopeGuard([] { ServiceLocator::removeService<NewsroomOutputs>(); });
        // Also guards the steps below, which need a device to choose.
        QVERIFY(!outputs.programme().ids().isEmpty());
        open("AdvancedSettingsWindow");
        scrollTo("cbProgrammeOutput");
        // The stored device is away: the picker says so, and keeps it chosen.
        QCOMPARE(item("cbProgrammeOutput")->property("currentText").toString(),
                 OutputPickersModel::NOT_CONNECTED.arg("tessavo_gone"));
        QCOMPARE(item("cbPreviewOutput")->property("currentText").toString(),
                 OutputPickersModel::SYSTEM_DEFAULT);
        screenshot("advanced-settings-outputs");
        // The next entry by the keyboard: the system's first device, stored by its id.
        item("cbPreviewOutput")->forceActiveFocus();
        // The list opens with the system default, followed by the devices. One Down from entry 0
        // therefore lands on ids().first(), as ids() leaves the default out.
        QTest::keyClick(_window.get(), Qt::Key_Down);
        QCOMPARE(Preferences::previewOutputDevice(), outputs.preview().ids().first());
        QCOMPARE(outputs.preview().chosenId(), outputs.preview().ids().first());
        QCOMPARE(item("cbPreviewOutput")->property("currentText").toString(),
                 outputs.preview().names().first());
        // A choice in one picker leaves the other's absent device stored.
        QCOMPARE(Preferences::programmeOutputDevice(), QByteArray("tessavo_gone"));
        click(item("btnCancel"));
        // Chosen at once, not on Ok.
        QCOMPARE(Preferences::previewOutputDevice(), outputs.preview().ids().first());
    }

    void loudnessSectionWritesTheStoreAtOnce()
    {
        _window->resize(640, 400);
        open("AdvancedSettingsWindow");
        // The click on cbLoudnessEnabled has no scroll of its own, so this one position has to
        // bring that control into view as well.
        scrollTo("nsAsRunRetentionDays");
        screenshot("advanced-settings-loudness");
        QCOMPARE(item("nsLoudnessTarget")->property("realValue").toDouble(), -23.0);
        click(item("cbLoudnessEnabled"));
        QVERIFY(!BroadcastPreferences::loudnessEnabled());
        item("nsLoudnessTarget")->forceActiveFocus();
        QTest::keyClick(_window.get(), Qt::Key_Up);
        // One key step is half a unit, so Up takes -23.0 to -22.5. No Ok is pressed before the
        // store is read.
        QCOMPARE(BroadcastPreferences::loudnessTarget(), -22.5);
        item("nsTruePeakLimit")->forceActiveFocus();
        QTest::keyClick(_window.get(), Qt::Key_Down);
        QCOMPARE(BroadcastPreferences::truePeakLimit(), -1.5);
        click(item("btnCancel"));
        // Taken at once, not on Ok.
        QCOMPARE(BroadcastPreferences::loudnessTarget(), -22.5);
    }

    // Today's as-run entries in the window: counted, sorted by a click on a heading, closed.
    void asRunWindowShowsTodaysEntries()
    {
        AsRunLogStore store(AsRunLogStore::folderIn(_profile->path()));
        // The entries lie between an hour ago and now. Run at 00:30 local time, start falls at
        // 23:30 on the day before, and the test skips itself before opening the window.
        const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-3600);
        const QList<std::pair<QString, int>> periods{
            {"Ada Field", 95}, {"Ben Field", 20}, {"Cleo Field", 600}};
        int minute = 0;
        for (const auto& [name, seconds] : periods) {
            AsRunEntry entry;
            entry.userId = QString::number(57 + minute);
            entry.userName = name;
            entry.slot = minute + 1;
            // Entries start 0, 15 and 30 minutes after start. The increment happens here, so the
            // lines above use 0, 1, 2 and the loudness below uses 1, 2, 3: the first entry gets
            // slot 1 and -23.4 + 1 = -22.4.
            entry.start = start.addSecs(60 * 15 * minute++);
            entry.end = entry.start.addSecs(seconds);
            entry.ended = AsRunEntry::TAKEN_OFF;
            entry.delayMinMs = 120;
            entry.delayMedianMs = 180;
            entry.delayMaxMs = 420;
            entry.integratedLufs = -23.4 + minute;
            entry.truePeakMaxDbtp = -3.1;
            QVERIFY(store.append(entry));
        }
        // A reporter's day ends with the session; the window opens on the local day.
        if (start.toLocalTime().date() != QDate::currentDate())
            QSKIP("the entries fall on another local day");
        _window->resize(900, 600);
        open("AsRunLogWindow");
        QCOMPARE(item("lblAsRunCount")->property("text").toString(), QString("3 entries"));
        QVERIFY(!item("lblAsRunEmpty")->isVisible());
        auto* log = _popup->property("log").value<AsRunLogModel*>();
        QVERIFY(log);
        // Headings are named after their column number, so the name is built from the model's enum
        // value.
        click(item("hhAsRun_" + QString::number(AsRunLogModel::DURATION)));
        QCOMPARE(log->sortColumn(), int(AsRunLogModel::DURATION));
        // Ada, with 95 seconds, was stored first and Ben has the shortest period, 20 seconds. Ben
        // on top shows that the first click sorts upwards by length.
        QCOMPARE(log->entries().first().userName, QString("Ben Field"));
        screenshot("as-run-log-window");
        click(item("btnAsRunClose"));
        QTRY_VERIFY(!_popup->property("opened").toBool());
    }

private:
    // Scrolls the settings so that the named control's top shows.
    void scrollTo(const QString& name)
    {
        // The target's place in the content is its place in the viewport plus contentY. Eight
        // pixels are left above it, and the result is held between 0 and the last possible
        // position. With 1200 of content in a 300 viewport the last position is 900: a top of 500
        // scrolls to 492, a top of 1100 to 900. Content shorter than the viewport makes that limit
        // negative, and the outer max() then gives 0.
        QQuickItem* scroller = item("settingsScroller");
        auto* flickable =
            qobject_cast<QQuickItem*>(scroller->property("contentItem").value<QObject*>());
        QVERIFY(flickable);
        QQuickItem* target = item(name);
        QVERIFY(target);
        const double top = target->mapToItem(flickable, QPointF(0, 0)).y() +
                           flickable->property("contentY").toDouble();
        const double most = flickable->property("contentHeight").toDouble() - flickable->height();
        flickable->setProperty("contentY", std::max(0.0, std::min(top - 8, most)));
        settle();
    }
    // Builds the named QML file as the current pop-up and returns once it has opened. A second
    // call in one test replaces both pop-up and model. A check that fails in here ends this helper
    // and marks the test as failed, but the caller's next line still runs.
    void open(const QString& file)
    {
        QQmlComponent component(_engine.get(),
                                QUrl("qrc:/Tessavo/Receiver/Controls/" + file + ".qml"));
        // The window before the settings under it.
        _popup.reset();
        // Passed as initial properties, so the parent and the model are in place before the QML
        // bindings are first evaluated.
        QVariantMap properties{{"parent", QVariant::fromValue(_window->contentItem())}};
        if (file == "AdvancedSettingsWindow") {
            // As the home screen makes it, loaded.
            _settings = std::make_unique<AdvancedSettingsModel>(_alerts);
            _settings->load();
            properties.insert("settings", QVariant::fromValue(_settings.get()));
        } else if (file == "AsRunLogWindow") {
            // Safe to replace at this point because the pop-up that used the earlier log was
            // destroyed above.
            _asRunLog = std::make_unique<AsRunLogModel>();
            properties.insert("log", QVariant::fromValue(_asRunLog.get()));
        }
        _popup.reset(component.createWithInitialProperties(properties));
        QVERIFY2(_popup, qPrintable(component.errorString()));
        // Called by name, since the pop-up is known here only as a QObject. The property "opened"
        // may turn true some frames later, hence the wait that follows.
        QMetaObject::invokeMethod(_popup.get(), "open");
        QTRY_VERIFY(_popup->property("opened").toBool());
        settle();
    }
    // A few drawn frames, so that the opened pop-up is in place before it is clicked.
    void settle() { WindowFixture{_window.get()}.settle(); }
    // Gives null when no item bears the name, so a test that uses the result directly depends on
    // the name being present.
    QQuickItem* item(const QString& name) const
    {
        // Pop-ups live in the window's overlay, under its content item.
        return find(_window->contentItem(), name);
    }
    // Depth first through childItems(), the visual tree, which can differ from the QObject tree
    // that findChild() walks. The first match wins, so names need to be unique within what is
    // open.
    static QQuickItem* find(QQuickItem* parent, const QString& name)
    {
        for (QQuickItem* child : parent->childItems()) {
            if (child->objectName() == name)
                return child;
            if (QQuickItem* found = find(child, name))
                return found;
        }
        return nullptr;
    }
    void click(QQuickItem* target) { QVERIFY(WindowFixture{_window.get()}.click(target)); }

    void screenshot(const QString& name)
    {
        settle();
        QVERIFY(WindowFixture{_window.get()}.shoot(name));
    }

    BuiltTheme _theme;
    PulseAudioFixture _pulse;
    // Declared before _settings, which is built on it, and so destroyed after it.
    RecordingAlertPresenter _alerts;
    std::unique_ptr<QTemporaryDir> _profile;
    std::unique_ptr<QQmlEngine> _engine;
    std::unique_ptr<QQuickWindow> _window;
    std::unique_ptr<AdvancedSettingsModel> _settings; // goes after the window over it
    std::unique_ptr<AsRunLogModel> _asRunLog;
    // Declared last so that it is destroyed first, ahead of the models, window and engine. A
    // QObject and not a QQuickItem, because a Qt Quick pop-up is not itself an item.
    std::unique_ptr<QObject> _popup;
};

QTEST_MAIN(TestReceiverDialogs)
#include "tst_receiverdialogs.moc"
