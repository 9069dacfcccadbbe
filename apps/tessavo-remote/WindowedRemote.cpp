/*
 * Keeps everything the windowed remote runs on in one Parts object, built with the WindowedRemote
 * and destroyed with it. A run first reads the credentials, then bundles the runtime's services, a
 * connection factory and the home screen, and hands them to the windowed program, whose result is
 * the exit code.
 */
#include "WindowedRemote.h"

#include "apps/program/ProgramRuntime.h"
#include "apps/program/WindowedProgram.h"
#include "platform/app/AppSettings.h"
#include "platform/audio/MediaRtmpFactory.h"
#include "platform/net/ContentFetcher.h"
#include "receiver/Globals.h"
#include "receiver/controls/UserPictures.h"
#include "remote/net/RemoteConnection.h"
#include "remote/views/RemoteHomeScreen.h"

#include <QtQml/qqmlextensionplugin.h>

// Statically linked QML plugins need these references, or the linker may drop them and their
// modules cannot be loaded.
Q_IMPORT_QML_PLUGIN(Tessavo_Common_ViewsPlugin)
Q_IMPORT_QML_PLUGIN(Tessavo_Shared_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Tessavo_Shared_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Tessavo_Receiver_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Tessavo_Common_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Tessavo_Remote_ViewsPlugin)

struct WindowedRemote::Parts
{
    Parts(const RemoteCommandLine& commandLine, const AppSettings& settings)
        : runtime(settings, Globals::REMOTE_APPLICATION_ID), rtmp(runtime.clock),
          fetcher(settings.caFile()), pictures(settings.contentBase(), fetcher),
          program(commandLine, settings)
    {
    }

    // The order counts: rtmp takes the runtime's clock and pictures takes the fetcher, so each
    // must come after what it is built from.
    ProgramRuntime runtime;
    MediaRtmpFactory rtmp;
    // The rows show the users' pictures, as the receiver's do.
    ContentFetcher fetcher;
    UserPictures pictures;
    WindowedProgram program;
};

WindowedRemote::WindowedRemote(const RemoteCommandLine& commandLine, const AppSettings& settings)
    : _commandLine(commandLine), _parts(std::make_unique<Parts>(_commandLine, settings))
{
}

// Defined here because unique_ptr can delete Parts only where the type is complete.
WindowedRemote::~WindowedRemote() = default;

void WindowedRemote::activate()
{
    _parts->program.activate();
}

int WindowedRemote::run()
{
    Parts& p = *_parts;
    if (!p.program.readCredentials())
        return 2;
    ProgramRuntime& r = p.runtime;
    // The factory and the home screen refer to objects inside _parts, which outlive this call.
    Main::Parts parts{r.clock,
                      r.store,
                      r.webApi,
                      Globals::isRemote(),
                      [&r, &p](IAlertPresenter&) -> std::unique_ptr<IReceiverConnection> {
                          return std::make_unique<RemoteConnection>(r.clock, p.rtmp, r.webApi);
                      },
                      {},
                      {},
                      p.program.trayService(r.clock),
                      {{Main::REMOTE_HOME_SCREEN, RemoteHomeScreen::screen(&p.pictures)}}};
    return p.program.run(r.profile, r.store, std::move(parts));
}
