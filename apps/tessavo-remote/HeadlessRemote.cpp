/*
 * Wires a session, a view and a command console together around one runtime. The session makes
 * connections through the factory given in run() and reports to the view, and the console asks the
 * view for its connection through a callback, so it follows replacements. Console replies and view
 * events end up in the same session log. Without credentials run() gives 2 and the console is not
 * started.
 */
#include "HeadlessRemote.h"

#include "HeadlessRemoteView.h"
#include "RemoteConsole.h"

#include "apps/program/HeadlessSession.h"
#include "apps/program/ProgramRuntime.h"
#include "platform/audio/MediaRtmpFactory.h"
#include "receiver/Globals.h"
#include "remote/net/RemoteConnection.h"

using namespace Qt::Literals::StringLiterals;

struct HeadlessRemote::Parts
{
    // The callbacks capture this and reach other members: the view's exit uses the session, and
    // the console uses both. Keep the session above the view and the console last, so that what
    // they reach is built earlier and destroyed later.
    Parts(const RemoteCommandLine& commandLine, const AppSettings& settings,
          SingleInstance& instance)
        : runtime(settings, Globals::REMOTE_APPLICATION_ID), rtmp(runtime.clock),
          session(commandLine, runtime, instance),
          view(runtime.clock, session.log(), [this](int code) { session.exit(code); }),
          console([this] { return view.connection(); },
                  [this](const QString& reply) { session.log().write(u"console"_s, reply); })
    {
    }

    ProgramRuntime runtime;
    MediaRtmpFactory rtmp;
    HeadlessSession session;
    HeadlessRemoteView view;
    RemoteConsole console;
};

HeadlessRemote::HeadlessRemote(const RemoteCommandLine& commandLine, const AppSettings& settings,
                               SingleInstance& instance)
    : _commandLine(commandLine), _parts(std::make_unique<Parts>(_commandLine, settings, instance))
{
}

HeadlessRemote::~HeadlessRemote() = default;

int HeadlessRemote::run()
{
    Parts& p = *_parts;
    if (!p.session.readCredentials())
        return 2;
    // The empty second entry is where the receiver passes setPrimaryReceiver; the remote has no
    // such step.
    return p.session.run(p.view,
                         {[&p]() -> std::unique_ptr<IReceiverConnection> {
                              return std::make_unique<RemoteConnection>(p.runtime.clock, p.rtmp,
                                                                        p.runtime.webApi);
                          },
                          {}},
                         [&p] { p.console.start(); });
}
