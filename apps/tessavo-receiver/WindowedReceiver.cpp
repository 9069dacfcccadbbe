#include "WindowedReceiver.h"

#include "PasswordFile.h"

#include "platform/app/AppSettings.h"
#include "platform/app/TerminationSignals.h"
#include "platform/audio/MediaRtmpFactory.h"
#include "platform/audio/MicrophoneList.h"
#include "platform/net/AvailabilityProbe.h"
#include "platform/store/EncryptedLocalStore.h"
#include "platform/time/SystemClock.h"
#include "receiver/ApplicationShell.h"
#include "receiver/Globals.h"
#include "receiver/Preferences.h"
#include "receiver/net/ReceiverConnection.h"
#include "receiver/services/RemoteControlSocketService.h"
#include "receiver/views/Bootstrap.h"
#include "receiver/views/UiTestHooks.h"
#include "shared/SavedAccounts.h"
#include "shared/net/APIClient.h"
#include "shared/net/WebApi.h"
#include "shared/services/LoginService.h"
#include "shared/utils/LoadingAnimation.h"

#include <QDir>
#include <QGuiApplication>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

Q_IMPORT_QML_PLUGIN(Tessavo_Receiver_ViewsPlugin)
Q_IMPORT_QML_PLUGIN(Tessavo_Shared_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Tessavo_Shared_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Tessavo_Receiver_ThemePlugin)

namespace {
void printError(const QString& text)
{
    std::fprintf(stderr, "tessavo-receiver: %s\n", text.toLocal8Bit().constData());
}
} // namespace

struct WindowedReceiver::Parts
{
    explicit Parts(const AppSettings& settings)
        : profile(settings.profileFolder()), store(profile, Globals::RECEIVER_APPLICATION_ID),
          rtmp(clock), microphones(clock)
    {
    }

    QString profile;
    SystemClock clock;
    EncryptedLocalStore store;
    MediaRtmpFactory rtmp;
    MicrophoneList microphones;
    WebApi webApi;
    std::unique_ptr<Bootstrap> bootstrap;
    std::unique_ptr<UiTestHooks> hooks;
    std::unique_ptr<TerminationSignals> terminationSignals;
};

WindowedReceiver::WindowedReceiver(const ReceiverCommandLine& commandLine,
                                   const AppSettings& settings)
    : _commandLine(commandLine)
{
    QDir().mkpath(settings.profileFolder());
    Preferences::setProfileFolder(settings.profileFolder());
    _parts = std::make_unique<Parts>(settings);
    APIClient::configure(_parts->clock, APIClientSettings{settings.apiBase(), settings.caFile()});
    _recordingsHost = settings.recordingsHost();
}

WindowedReceiver::~WindowedReceiver()
{
    if (_parts) {
        _parts->terminationSignals.reset();
        _parts->hooks.reset();
        _parts->bootstrap.reset();
    }
    APIClient::releaseInstance();
    SavedAccounts::close();
}

int WindowedReceiver::run()
{
    Parts& p = *_parts;

    std::optional<QString> password;
    if (!_commandLine.user.isEmpty()) {
        QString error;
        password = readPasswordFile(_commandLine.passwordFile, &error);
        if (!password) {
            printError(error);
            return 2;
        }
        // The first login of this profile: saved, and the next start logs in by itself.
        Preferences::setSaveAccountInfoChecked(true);
        Preferences::setAutoLogin(true);
    }

    IMicrophone* microphone = _commandLine.microphone.isEmpty()
                                  ? p.microphones.defaultMicrophone()
                                  : p.microphones.microphone(_commandLine.microphone);
    if (!_commandLine.microphone.isEmpty() && !microphone) {
        printError(u"no microphone named \"%1\"; there are: %2"_s.arg(
            _commandLine.microphone, p.microphones.names().join(u", "_s)));
        return 2;
    }

    const QString recordingsHost = _recordingsHost;
    const std::optional<ReceiverCommandLine::SocketAddress> socket = _commandLine.socket;
    Main::Parts parts{p.clock,
                      p.store,
                      p.webApi,
                      Globals::isRemote(),
                      [&p, microphone, recordingsHost](
                          IAlertPresenter& alerts) -> std::unique_ptr<IReceiverConnection> {
                          auto connection = std::make_unique<ReceiverConnection>(
                              p.clock, p.rtmp, p.webApi, alerts,
                              [&p] { return std::make_unique<AvailabilityProbe>(p.clock); },
                              recordingsHost);
                          connection->setMicMicrophone(microphone);
                          return connection;
                      },
                      [](IReceiverConnection& connection, bool primary) {
                          if (auto* receiver = dynamic_cast<ReceiverConnection*>(&connection))
                              receiver->blnPrimaryReceiver = primary;
                      },
                      [socket](IReceiverConnection&, RemoteControlSocketService& socketService) {
                          if (!socket)
                              return;
                          QString error;
                          if (!socketService.listen(socket->port, socket->address, &error))
                              printError(u"the remote-control socket cannot listen on %1:%2: %3"_s
                                             .arg(socket->address)
                                             .arg(socket->port)
                                             .arg(error));
                      }};

    p.bootstrap = std::make_unique<Bootstrap>(
        Bootstrap::Options{
            p.profile, p.store, Bootstrap::failureFromName(_commandLine.forcedRendererFailure), {}},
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
