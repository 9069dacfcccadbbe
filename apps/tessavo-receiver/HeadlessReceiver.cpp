#include "HeadlessReceiver.h"

#include "HeadlessView.h"
#include "OnAirRecording.h"
#include "ReceiverRuntime.h"

#include "apps/program/HeadlessSession.h"
#include "platform/app/AppSettings.h"
#include "platform/audio/SoundServerNoise.h"
#include "receiver/interfaces/IReceiverConnection.h"
#include "receiver/net/ReceiverConnection.h"

using namespace Qt::Literals::StringLiterals;

struct HeadlessReceiver::Parts
{
    Parts(const ReceiverCommandLine& commandLine, const AppSettings& settings,
          SingleInstance& instance)
        : runtime(settings), session(commandLine, runtime, instance),
          recording(runtime, session.alerts())
    {
        runtime.outputs.setAlerts(&session.alerts());
    }
    ~Parts() { runtime.outputs.setAlerts(nullptr); }

    ReceiverRuntime runtime;
    HeadlessSession session;
    OnAirRecording recording;
    std::unique_ptr<HeadlessView> view;
};

HeadlessReceiver::HeadlessReceiver(const ReceiverCommandLine& commandLine,
                                   const AppSettings& settings, SingleInstance& instance)
    : _commandLine(commandLine), _parts(std::make_unique<Parts>(_commandLine, settings, instance))
{
}

HeadlessReceiver::~HeadlessReceiver() = default;

int HeadlessReceiver::run()
{
    Parts& p = *_parts;
    if (!p.session.readCredentials())
        return 2;

    IMicrophone* microphone = nullptr;
    if (!p.runtime.chooseMicrophone(_commandLine.microphone, &microphone))
        return 2;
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
    return p.session.run(*p.view, {[&p, microphone]() -> std::unique_ptr<IReceiverConnection> {
                                       return p.recording.createConnection(p.session.alerts(),
                                                                           microphone);
                                   },
                                   &ReceiverRuntime::setPrimaryReceiver});
}
