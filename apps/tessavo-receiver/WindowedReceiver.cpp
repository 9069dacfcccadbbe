#include "WindowedReceiver.h"

#include "OnAirRecording.h"
#include "ReceiverRuntime.h"

#include "platform/app/AppSettings.h"
#include "platform/app/TerminationSignals.h"
#include "platform/net/ContentFetcher.h"
#include "receiver/ApplicationShell.h"
#include "receiver/Globals.h"
#include "receiver/Preferences.h"
#include "receiver/controls/UserPictures.h"
#include "receiver/interfaces/IReceiverConnection.h"
#include "receiver/interfaces/ISystemTrayService.h"
#include "receiver/net/ReceiverConnection.h"
#include "receiver/services/NewsroomOutputs.h"
#include "receiver/services/RemoteControlSocketService.h"
#include "receiver/services/SystemTrayServiceFactory.h"
#include "receiver/views/Bootstrap.h"
#include "receiver/views/UiTestHooks.h"
#include "shared/services/LoginService.h"
#include "shared/utils/LoadingAnimation.h"
#include "shared/utils/ServiceLocator.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QtQml/qqmlextensionplugin.h>

using namespace Qt::Literals::StringLiterals;

Q_IMPORT_QML_PLUGIN(Tessavo_Receiver_ViewsPlugin)
Q_IMPORT_QML_PLUGIN(Tessavo_Shared_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Tessavo_Shared_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Tessavo_Receiver_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Tessavo_Receiver_ControlsPlugin)

struct WindowedReceiver::Parts
{
    explicit Parts(const AppSettings& settings)
        : runtime(settings), fetcher(settings.caFile()), pictures(settings.contentBase(), fetcher)
    {
    }

    ReceiverRuntime runtime;
    ContentFetcher fetcher;
    UserPictures pictures;
    // Made with the window's alerts by the first connection; outlives the window's connections.
    std::unique_ptr<OnAirRecording> recording;
    std::unique_ptr<Bootstrap> bootstrap;
    std::unique_ptr<UiTestHooks> hooks;
    std::unique_ptr<TerminationSignals> terminationSignals;
};

WindowedReceiver::WindowedReceiver(const ReceiverCommandLine& commandLine,
                                   const AppSettings& settings)
    : _commandLine(commandLine), _settings(settings), _parts(std::make_unique<Parts>(settings))
{
}

void WindowedReceiver::activate()
{
    if (Main* main = _parts->bootstrap ? _parts->bootstrap->main() : nullptr)
        main->activate();
}

WindowedReceiver::~WindowedReceiver()
{
    _parts->runtime.outputs.setAlerts(nullptr);
    ServiceLocator::removeService<NewsroomOutputs>();
    _parts->terminationSignals.reset();
    _parts->hooks.reset();
    _parts->bootstrap.reset();
}

int WindowedReceiver::run()
{
    Parts& p = *_parts;

    ReceiverRuntime& r = p.runtime;

    std::optional<QString> password;
    if (!ReceiverRuntime::readCredentials(_commandLine, &password))
        return 2;
    if (password) {
        // The first login of this profile: saved, and the next start logs in by itself.
        Preferences::setSaveAccountInfoChecked(true);
        Preferences::setAutoLogin(true);
    }
    IMicrophone* microphone = nullptr;
    if (!r.chooseMicrophone(_commandLine.microphone, &microphone))
        return 2;

    // The advanced settings window's output pickers.
    ServiceLocator::addService<NewsroomOutputs>(&r.outputs);
    const std::optional<ReceiverCommandLine::SocketAddress> socket = _commandLine.socket;
    Main::Parts parts{
        r.clock,
        r.store,
        r.webApi,
        Globals::isRemote(),
        [&p, microphone](IAlertPresenter& alerts) -> std::unique_ptr<IReceiverConnection> {
            // The user on air is recorded, as by the headless receiver.
            if (!p.recording) {
                p.recording = std::make_unique<OnAirRecording>(p.runtime, alerts);
                // A missing output device is told in the window from now on.
                p.runtime.outputs.setAlerts(&alerts);
            }
            return p.recording->createConnection(alerts, microphone);
        },
        &ReceiverRuntime::setPrimaryReceiver,
        [socket](IReceiverConnection&, RemoteControlSocketService& socketService) {
            if (!socket)
                return;
            QString error;
            if (!socketService.listen(socket->port, socket->address, &error))
                ReceiverRuntime::printError(
                    u"the remote-control socket cannot listen on %1:%2: %3"_s.arg(socket->address)
                        .arg(socket->port)
                        .arg(error));
        },
        [this, &r](IMainWindow& window, IAlertPresenter& alerts) {
            QStringList relaunch{QCoreApplication::applicationFilePath()};
            relaunch += QCoreApplication::arguments().mid(1);
            return SystemTrayServiceFactory::createService(
                QIcon(u":/tray/tessavo.svg"_s), window,
                {r.clock, _settings, alerts, nullptr, relaunch});
        },
        &p.pictures};

    p.bootstrap = std::make_unique<Bootstrap>(
        Bootstrap::Options{
            r.profile, r.store, Bootstrap::failureFromName(_commandLine.forcedRendererFailure), {}},
        std::move(parts));
    if (_commandLine.testHooks) {
        p.hooks = std::make_unique<UiTestHooks>(*p.bootstrap);
        p.hooks->attach();
    }
    int exitCode = 0;
    QObject::connect(p.bootstrap.get(), &Bootstrap::fatal,
                     [&exitCode](const QString&) { exitCode = 1; });
    if (!p.bootstrap->start()) {
        // A painted fatal message stays until its window is closed; other failures end here.
        if (!p.bootstrap->fatalWindow())
            return p.bootstrap->exitCode();
        QGuiApplication::exec();
        return p.bootstrap->exitCode();
    }
    Main& main = *p.bootstrap->main();
    p.terminationSignals =
        std::make_unique<TerminationSignals>([&main](int) { main.exitSequence(); });

    if (password) {
        main.loginService().setSaveAccountInfo(true);
        LoadingAnimation::dimScreen(ApplicationShell::LOGGING_IN);
        main.loginService().login(_commandLine.user, *password);
    }
    const int loopCode = QGuiApplication::exec();
    return loopCode != 0 ? loopCode : exitCode;
}
