#include "WindowedReceiver.h"

#include "OnAirRecording.h"
#include "ReceiverRuntime.h"

#include "apps/program/ProgramStart.h"
#include "apps/program/WindowedProgram.h"
#include "platform/audio/IMicrophoneList.h"
#include "platform/net/ContentFetcher.h"
#include "receiver/Globals.h"
#include "receiver/controls/UserPictures.h"
#include "receiver/interfaces/IReceiverConnection.h"
#include "receiver/net/ReceiverConnection.h"
#include "receiver/services/NewsroomOutputs.h"
#include "receiver/services/OnAirLoudness.h"
#include "receiver/services/RemoteControlSocketService.h"
#include "receiver/views/ReceiverHomeScreen.h"
#include "receiver/web/WebControlServer.h"
#include "shared/utils/ServiceLocator.h"

#include <QtQml/qqmlextensionplugin.h>

using namespace Qt::Literals::StringLiterals;

Q_IMPORT_QML_PLUGIN(Tessavo_Common_ViewsPlugin)
Q_IMPORT_QML_PLUGIN(Tessavo_Receiver_ViewsPlugin)
Q_IMPORT_QML_PLUGIN(Tessavo_Shared_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Tessavo_Shared_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Tessavo_Receiver_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Tessavo_Common_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Tessavo_Receiver_ControlsPlugin)

struct WindowedReceiver::Parts
{
    Parts(const ReceiverCommandLine& commandLine, const AppSettings& settings)
        : runtime(settings), fetcher(settings.caFile()), pictures(settings.contentBase(), fetcher),
          program(commandLine, settings),
          web(runtime.clock, runtime.store,
              {[this](const QString& file) { return pictures.address(file).toString(); }})
    {
    }

    ReceiverRuntime runtime;
    ContentFetcher fetcher;
    UserPictures pictures;
    // Made with the window's alerts by the first connection; outlives the window's connections.
    std::unique_ptr<OnAirRecording> recording;
    WindowedProgram program;
    // The browser control page, over the window's connections.
    WebControlServer web;
};

WindowedReceiver::WindowedReceiver(const ReceiverCommandLine& commandLine,
                                   const AppSettings& settings)
    : _commandLine(commandLine), _settings(settings),
      _parts(std::make_unique<Parts>(_commandLine, _settings))
{
}

// The window, and its alerts with it, go after the outputs have stopped telling them.
WindowedReceiver::~WindowedReceiver()
{
    _parts->runtime.outputs.setAlerts(nullptr);
    ServiceLocator::removeService<NewsroomOutputs>();
    ServiceLocator::removeService<IMicrophoneList>();
    ServiceLocator::removeService<IBrowserControl>();
}

void WindowedReceiver::activate()
{
    _parts->program.activate();
}

int WindowedReceiver::run()
{
    Parts& p = *_parts;
    ReceiverRuntime& r = p.runtime;

    if (!p.program.readCredentials())
        return 2;
    IMicrophone* microphone = nullptr;
    if (!r.chooseMicrophone(_commandLine.microphone, &microphone))
        return 2;

    // The advanced settings window's output pickers.
    ServiceLocator::addService<NewsroomOutputs>(&r.outputs);
    // The home screen picks from the runtime's microphones, whose cue is measured.
    ServiceLocator::addService<IMicrophoneList>(&r.microphones);
    // The "Browser control..." dialog.
    ServiceLocator::addService<IBrowserControl>(&p.web);
    if (!_settings.webControl().isEmpty()) {
        QString error;
        if (!p.web.start(_settings.webControl(), &error))
            ProgramStart::printError(u"the browser control page cannot start: %1"_s.arg(error));
    }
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
        [socket, &p](IReceiverConnection& connection, RemoteControlSocketService& socketService) {
            socketService.setOwnRequests(&OnAirLoudness::answer);
            p.web.setConnection(connection, socketService);
            if (!socket)
                return;
            QString error;
            if (!socketService.listen(socket->port, socket->address, &error))
                ProgramStart::printError(
                    u"the remote-control socket cannot listen on %1:%2: %3"_s.arg(socket->address)
                        .arg(socket->port)
                        .arg(error));
        },
        p.program.trayService(r.clock),
        {{Main::HOME_SCREEN, ReceiverHomeScreen::screen(&p.pictures)}}};
    return p.program.run(r.profile, r.store, std::move(parts));
}
