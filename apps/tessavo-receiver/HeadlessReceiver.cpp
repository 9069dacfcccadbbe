/*
 * Assembles the receiver that runs without a window and hands it to HeadlessSession::run().
 * Credentials, microphone and control page are settled before that, and a failure in one of them
 * ends the start with code 2. The view's ready callback then joins each new connection and its
 * socket service to the control page. The long-lived objects sit together in Parts, because they
 * refer to one another and the order in which they are made and destroyed matters.
 */
#include "HeadlessReceiver.h"

#include "HeadlessView.h"
#include "OnAirRecording.h"
#include "ReceiverRuntime.h"

#include "apps/program/HeadlessSession.h"
#include "platform/app/AppSettings.h"
#include "platform/audio/SoundServerNoise.h"
#include "platform/net/ContentFetcher.h"
#include "receiver/controls/UserPictures.h"
#include "receiver/interfaces/IReceiverConnection.h"
#include "receiver/net/CueMicrophone.h"
#include "receiver/net/ReceiverConnection.h"
#include "receiver/services/OnAirLoudness.h"
#include "receiver/services/RemoteControlSocketService.h"
#include "receiver/web/WebControlServer.h"

using namespace Qt::Literals::StringLiterals;

// Members are made in the order declared and destroyed in reverse. Later ones are built from
// earlier ones, such as the session from runtime and the pictures from fetcher, so moving a line
// can hand out an object not yet made. The view goes first, as its exit function calls the
// session.
struct HeadlessReceiver::Parts
{
    Parts(const ReceiverCommandLine& commandLine, const AppSettings& settings,
          SingleInstance& instance)
        : runtime(settings), session(commandLine, runtime, instance),
          recording(runtime, session.alerts()), fetcher(settings.caFile()),
          pictures(settings.contentBase(), fetcher),
          web(runtime.clock, runtime.store,
              {[this](const QString& file) { return pictures.address(file).toString(); }})
    {
        runtime.outputs.setAlerts(&session.alerts());
    }
    // Runs before the members are destroyed: the session, which owns the alerts, goes before
    // runtime, so the outputs must let go of them here.
    ~Parts() { runtime.outputs.setAlerts(nullptr); }

    ReceiverRuntime runtime;
    HeadlessSession session;
    OnAirRecording recording;
    // Only where the browser control page's pictures come from.
    ContentFetcher fetcher;
    UserPictures pictures;
    WebControlServer web;
    std::unique_ptr<HeadlessView> view;
};

// The session keeps a reference to the command line it is given, so Parts gets the member copy,
// which is declared before _parts and therefore outlives it.
HeadlessReceiver::HeadlessReceiver(const ReceiverCommandLine& commandLine,
                                   const AppSettings& settings, SingleInstance& instance)
    : _commandLine(commandLine), _web(settings.webControl()),
      _parts(std::make_unique<Parts>(_commandLine, settings, instance))
{
}

HeadlessReceiver::~HeadlessReceiver() = default;

int HeadlessReceiver::run()
{
    Parts& p = *_parts;
    if (!p.session.readCredentials())
        return 2;

    IMicrophone* microphone = nullptr;
    // Success with a null microphone is a valid outcome: the receiver runs without one and logs
    // "none".
    if (!p.runtime.chooseMicrophone(_commandLine.microphone, &microphone))
        return 2;
    // Reporters hear the same cue as from the window.
    if (microphone)
        CueMicrophone::prepare(*microphone);
    p.session.log().write(u"microphone"_s, microphone ? microphone->name() : u"none"_s);
    if (SoundServerNoise::noSoundServer())
        p.session.log().write(u"audio"_s, u"no sound server: no microphone and no audio output"_s);
    QObject::connect(&p.runtime.outputs, &NewsroomOutputs::soundServerLostChanged,
                     &p.runtime.outputs, [&p](bool lost) {
                         p.session.log().write(u"audio"_s,
                                               lost ? u"sound server lost, waiting for it"_s
                                                    : u"sound server back"_s);
                     });

    p.view = std::make_unique<HeadlessView>(p.session.log(), _commandLine.socket,
                                            [&p](int code) { p.session.exit(code); });
    p.view->setConnectionReady(
        [&p](IReceiverConnection& connection, RemoteControlSocketService& socketService) {
            socketService.setOwnRequests(&OnAirLoudness::answer);
            p.web.setConnection(connection, socketService);
        });
    if (!_web.isEmpty()) {
        QString error;
        if (!p.web.start(_web, &error)) {
            p.session.log().write(u"web"_s, u"the control page cannot start: %1"_s.arg(error));
            return 2;
        }
        // The one place besides the window's dialog that shows the key: whoever started this
        // receiver opens the page with it.
        p.session.log().write(u"web"_s, u"control page at %1"_s.arg(p.web.link()));
        if (p.web.secure())
            p.session.log().write(u"web"_s, u"certificate SHA-256 %1"_s.arg(p.web.fingerprint()));
    }
    // The session passes this function on to the shell for making connections, so the microphone
    // chosen above serves every connection made through it.
    return p.session.run(*p.view, {[&p, microphone]() -> std::unique_ptr<IReceiverConnection> {
                                       return p.recording.createConnection(p.session.alerts(),
                                                                           microphone);
                                   },
                                   &ReceiverRuntime::setPrimaryReceiver});
}
