/*
 * Runs the Navigator on a real QML engine with small logging view models in place of real screens.
 * The factories made by screen() create a LoggingScreen, which writes its disposal, deletion and
 * window-closing calls to the shared _log, so the tests can compare the exact order of a screen's
 * life. Engine and navigator are new for every test, while the QML file they load is written once.
 * Intents go the other way: a screen dispatches an event and a listener on the navigator hears it.
 */
#include "receiver/views/IScreen.h"
#include "receiver/views/Navigator.h"
#include "shared/events/LoginEvent.h"
#include "shared/interfaces/EventDispatcher.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeFrameClock.h"
#include "tests/support/FakeWebApi.h"
#include "tests/support/RecordingAlertPresenter.h"

#include <QFile>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {
// A screen that writes down what the navigator asks of it.
class LoggingScreen : public QObject, public EventDispatcher, public IScreen
{
public:
    LoggingScreen(QString name, QStringList& log) : _name(std::move(name)), _log(log) {}
    // Deletion is logged apart from disposal because the navigator does the two at different
    // times. The list is held by reference and written here, so it must outlive every screen.
    ~LoggingScreen() override { _log << _name + u" deleted"_s; }
    void dispose() override { _log << _name + u" disposed"_s; }
    void windowClosing() override { _log << _name + u" window closing"_s; }
    void raise(const QString& type)
    {
        // The logout intent has to be a real LoginEvent, since the listener in the intents test
        // checks the event's class with as<LoginEvent>() as well as its type.
        if (type == LoginEvent::DO_LOGOUT)
            dispatchEvent(LoginEvent(type, true));
        else
            dispatchEvent(Event(type, true));
    }

private:
    QString _name;
    QStringList& _log;
};
} // namespace

// The navigator shows one screen at a time: every screen it replaces is disposed of once,
// through the screen interface, before its item goes; the screen showing hears the window's
// closing; the screens' intents reach the navigator's listeners.
class TestNavigator : public QObject
{
    Q_OBJECT

    FakeClock _clock;
    FakeFrameClock _frames;
    RecordingAlertPresenter _alerts;
    FakeWebApi _webApi;
    QTemporaryDir _folder;
    QUrl _qml;
    QStringList _log;
    // The screen made last. The pointer owns nothing and turns null once that screen is deleted,
    // which lets the tests watch its lifetime.
    QPointer<LoggingScreen> _made;

    // Declared before the navigator, which holds a reference to it, so that the navigator is
    // destroyed first; cleanup() keeps the same order.
    std::unique_ptr<QQmlEngine> _engine;
    std::unique_ptr<Navigator> _navigator;

    Navigator::Screen screen(const QString& name)
    {
        return {_qml, [this, name](const ScreenContext&, QObject* parent) -> IScreen* {
                    auto* made = new LoggingScreen(name, _log);
                    // The parent handed in by the navigator owns the view model, so the two are
                    // deleted together.
                    made->setParent(parent);
                    _made = made;
                    return made;
                }};
    }

private slots:
    void initTestCase()
    {
        QFile file(_folder.filePath(u"Screen.qml"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The root item has to declare viewModel, because the tests read back from that property
        // the object the navigator put there.
        file.write("import QtQuick\nItem { property QtObject viewModel }\n");
        file.close();
        _qml = QUrl::fromLocalFile(file.fileName());
    }
    void init()
    {
        // Cleared at the start of a test, since screens destroyed in the previous cleanup() may
        // still have written to the log.
        _log.clear();
        _engine = std::make_unique<QQmlEngine>();
        _navigator = std::make_unique<Navigator>(
            *_engine, ScreenContext{_clock, _frames, _alerts, _webApi, nullptr});
        for (const QString& name : {u"login"_s, u"home"_s})
            _navigator->setScreen(name, screen(name));
        _navigator->setScreen(u"nothing"_s,
                              {_qml, [](const ScreenContext&, QObject*) { return nullptr; }});
        // This factory ignores the parent it is given, so no parent will delete the view model
        // when the QML cannot load. The "no QML" row expects "broken deleted" in the log, so the
        // navigator must delete it itself.
        _navigator->setScreen(u"broken"_s, {QUrl(u"qrc:/no/such/Screen.qml"_s),
                                            [this](const ScreenContext&, QObject*) -> IScreen* {
                                                return new LoggingScreen(u"broken"_s, _log);
                                            }});
    }
    void cleanup()
    {
        _navigator.reset();
        _engine.reset();
    }

    void everyReplacedScreenIsDisposedOfOnceBeforeItGoes()
    {
        QVERIFY(_navigator->show(u"login"_s));
        QPointer<LoggingScreen> login = _made;
        QPointer<QQuickItem> loginItem = _navigator->activeScreen();
        QCOMPARE(_navigator->activeViewModel(), login.data());
        QCOMPARE(loginItem->property("viewModel").value<QObject*>(), login.data());
        QVERIFY(_navigator->show(u"home"_s));
        QCOMPARE(_navigator->activeScreenId(), u"home"_s);
        // Only the disposal is logged so far; no event loop has run since show(), so the deletion
        // is still to come.
        QCOMPARE(_log, QStringList{u"login disposed"_s});
        // The item goes once the event that brought the change is over, its view model with it.
        QVERIFY(loginItem && !loginItem->isVisible());
        QTRY_VERIFY(!loginItem);
        QVERIFY(!login);
        QVERIFY(_navigator->show(u"login"_s));
        _navigator->clear();
        // "home deleted" is absent because home's deletion still waits for the event loop, while
        // clear() disposes of and deletes login at once.
        QCOMPARE(_log, (QStringList{u"login disposed"_s, u"login deleted"_s, u"home disposed"_s,
                                    u"login disposed"_s, u"login deleted"_s}));
        QVERIFY(!_navigator->activeScreen());
    }

    void aScreenThatCannotBeMadeLeavesTheOldOne_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("no such screen") << u"elsewhere"_s << QStringList{};
        QTest::newRow("no view model") << u"nothing"_s << QStringList{};
        QTest::newRow("no QML") << u"broken"_s << QStringList{u"broken deleted"_s};
    }
    void aScreenThatCannotBeMadeLeavesTheOldOne()
    {
        QFETCH(QString, id);
        QFETCH(QStringList, log);
        QVERIFY(_navigator->show(u"login"_s));
        // Accepts a warning with any text. QTest also fails the test if no such warning arrives,
        // so each refused screen has to be reported.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u".*"_s));
        QVERIFY(!_navigator->show(id));
        QCOMPARE(_navigator->activeScreenId(), u"login"_s);
        QCOMPARE(_log, log);
    }

    void theWindowsClosingReachesTheScreenShowing()
    {
        // Called before any screen is shown: it must do no harm and leave nothing in the log.
        _navigator->windowClosing();
        QVERIFY(_navigator->show(u"login"_s));
        QVERIFY(_navigator->show(u"home"_s));
        _navigator->windowClosing();
        QCOMPARE(_log, (QStringList{u"login disposed"_s, u"home window closing"_s}));
    }

    void theScreensIntentsReachTheNavigatorsListeners()
    {
        QStringList heard;
        for (const QString& type : {LoginEvent::DO_LOGOUT, Navigator::CLOSE})
            _navigator->addEventListener(type, this, [&heard](const Event& event) {
                heard << event.type() + (event.as<LoginEvent>() ? u" (login event)"_s : u""_s);
            });
        QVERIFY(_navigator->show(u"login"_s));
        // Kept because _made moves on to home at the next show(). The replaced login screen is
        // still alive when it raises its event, as its deletion waits for the event loop.
        QPointer<LoggingScreen> login = _made;
        QVERIFY(_navigator->show(u"home"_s));
        // A disposed screen is no longer heard.
        login->raise(Navigator::CLOSE);
        _made->raise(LoginEvent::DO_LOGOUT);
        _made->raise(Navigator::CLOSE);
        QCOMPARE(heard,
                 (QStringList{LoginEvent::DO_LOGOUT + u" (login event)"_s, Navigator::CLOSE}));
    }
};

QTEST_MAIN(TestNavigator)
#include "tst_navigator.moc"
