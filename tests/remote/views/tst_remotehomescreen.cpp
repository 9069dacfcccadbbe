// The remote home screen as the navigator shows it: made over the remote connection in the
// registry, and disposed of when another screen takes its place, before its item goes.
#include "RemoteHomeFixture.h"
#include "tests/receiver/views/BuiltTheme.h"

#include "receiver/views/IScreen.h"
#include "receiver/views/Navigator.h"
#include "remote/views/RemoteHomeScreen.h"
#include "shared/utils/ServiceLocator.h"

#include <QFile>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Tessavo_Shared_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Tessavo_Remote_ViewsPlugin)
Q_IMPORT_QML_PLUGIN(Tessavo_Common_ControlsPlugin)

namespace {
// The screen shown after the remote's: it asks for nothing.
class QuietScreen : public QObject, public EventDispatcher, public IScreen
{
public:
    void dispose() override {}
    void windowClosing() override {}
};
} // namespace

class TestRemoteHomeScreen : public QObject
{
    Q_OBJECT

    BuiltTheme _theme;
    QTemporaryDir _folder;

private slots:
    void initTestCase()
    {
        qputenv("QT_QUICK_BACKEND", "software");
        QString error;
        QVERIFY2(_theme.load(&error), qPrintable(error));
    }
    void cleanupTestCase() { ThemeStyles::instance()->install(nullptr); }

    void replacedItStopsFollowingAtOnce()
    {
        RemoteHomeFixture f;
        QVERIFY(f.start());
        // Only the navigator's screen follows the connection here.
        f.model->dispose();
        ServiceLocator::addService<IReceiverConnection>(f.h.remote.get());
        QQmlEngine engine;
        engine.addImportPath(u"qrc:/"_qs);
        _theme.attach(engine);
        QFile quiet(_folder.filePath(u"Quiet.qml"_qs));
        QVERIFY(quiet.open(QIODevice::WriteOnly));
        quiet.write("import QtQuick\nItem { property QtObject viewModel }\n");
        quiet.close();
        {
            Navigator navigator(engine,
                                ScreenContext{f.h.clock, f.frames, f.h.alerts, f.h.web, nullptr});
            navigator.setScreen(u"remotehome"_qs, RemoteHomeScreen::screen());
            navigator.setScreen(u"login"_qs, {QUrl::fromLocalFile(quiet.fileName()),
                                              [](const ScreenContext&, QObject*) -> IScreen* {
                                                  return new QuietScreen;
                                              }});
            QVERIFY(navigator.show(u"remotehome"_qs));
            QPointer<QObject> home = navigator.activeViewModel();
            QVERIFY(qobject_cast<RemoteHomeViewModel*>(home));
            QVERIFY(f.frames.hasEventListener(IFrameClock::ENTER_FRAME));
            QVERIFY(navigator.show(u"login"_qs));
            // Still there, as its item goes later, but following nothing.
            QVERIFY(home);
            QVERIFY(!f.frames.hasEventListener(IFrameClock::ENTER_FRAME));
            QTRY_VERIFY(!home);
        }
        ServiceLocator::removeService<IReceiverConnection>();
    }
};

QTEST_MAIN(TestRemoteHomeScreen)
#include "tst_remotehomescreen.moc"
