#include "HeadlessReceiver.h"

#include "HeadlessAlertPresenter.h"
#include "HeadlessLog.h"
#include "HeadlessView.h"
#include "OnAirRecording.h"
#include "ReceiverRuntime.h"

#include "platform/app/AppSettings.h"
#include "platform/app/TerminationSignals.h"
#include "platform/audio/SoundServerNoise.h"
#include "receiver/ApplicationShell.h"
#include "receiver/Globals.h"
#include "receiver/Preferences.h"
#include "receiver/interfaces/IReceiverConnection.h"
#include "receiver/net/ReceiverConnection.h"
#include "shared/SavedAccounts.h"
#include "shared/events/LoginEvent.h"
#include "shared/services/LoginService.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDevice>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString SAVED_ACCOUNTS_STORE = u"rodevazuver"_s;
const QString ACCOUNT_ROLE = u"Receiver"_s;
} // namespace

struct HeadlessReceiver::Parts
{
    explicit Parts(const AppSettings& settings)
        : runtime(settings), log(runtime.clock), alerts(runtime.clock, log),
          recording(runtime, alerts)
    {
        runtime.outputs.setAlerts(&alerts);
    }
    ~Parts() { runtime.outputs.setAlerts(nullptr); }

    ReceiverRuntime runtime;
    HeadlessLog log;
    HeadlessAlertPresenter alerts;
    OnAirRecording recording;
    std::unique_ptr<LoginService> loginService;
    std::unique_ptr<HeadlessView> view;
    std::unique_ptr<ApplicationShell> shell;
    std::unique_ptr<TerminationSignals> terminationSignals;
};

HeadlessReceiver::HeadlessReceiver(const ReceiverCommandLine& commandLine,
                                   const AppSettings& settings)
    : _commandLine(commandLine)
{
    _parts = std::make_unique<Parts>(settings);
    SavedAccounts::init(SAVED_ACCOUNTS_STORE, _parts->runtime.profile, _parts->runtime.store);
}

HeadlessReceiver::~HeadlessReceiver()
{
    if (_parts) {
        _parts->terminationSignals.reset();
        _parts->shell.reset();
        _parts->view.reset();
        _parts->loginService.reset();
    }
}

int HeadlessReceiver::run()
{
    Parts& p = *_parts;

    ReceiverRuntime& r = p.runtime;

    std::optional<QString> password;
    if (!ReceiverRuntime::readCredentials(_commandLine, &password))
        return 2;
    if (password) {
        if (QFile::permissions(_commandLine.passwordFile) &
            (QFileDevice::ReadGroup | QFileDevice::ReadOther))
            p.log.write(u"login"_s, u"the password file can be read by other users"_s);
    } else if (!Preferences::autoLogin() || !r.store.contains(LoginService::ITEM_USERNAME)) {
        ReceiverRuntime::printError(u"no credentials: give --user and --password-file, or log "
                                    "in once with auto-login on"_s);
        return 2;
    }

    IMicrophone* microphone = nullptr;
    if (!r.chooseMicrophone(_commandLine.microphone, &microphone))
        return 2;
    p.log.write(u"microphone"_s, microphone ? microphone->name() : u"none"_s);
    if (SoundServerNoise::noSoundServer())
        p.log.write(u"audio"_s, u"no sound server: no microphone and no audio output"_s);

    int exitCode = 0;
    p.loginService = std::make_unique<LoginService>(ACCOUNT_ROLE,
                                                    Preferences::saveAccountInfoChecked(), r.store);
    p.loginService->addEventListener(LoginEvent::SUCCESS, [&p](const Event& event) {
        const auto* login = event.as<LoginEvent>();
        const QJsonObject user = login ? login->objData()[u"User"_s].toObject() : QJsonObject();
        p.log.write(u"login"_s, u"signed in as %1"_s.arg(user.value(u"Name"_s).toString()));
    });
    // Without a login screen nobody can sign in again: end, so a supervisor can restart us.
    p.loginService->addEventListener(LoginEvent::FAILED, [&p, &exitCode](const Event&) {
        p.log.write(u"login"_s, u"failed"_s);
        exitCode = 1;
        QCoreApplication::exit(1);
    });

    std::optional<HeadlessView::SocketAddress> socket;
    if (_commandLine.socket)
        socket = *_commandLine.socket;
    p.view = std::make_unique<HeadlessView>(p.log, socket, [&exitCode](int code) {
        exitCode = code;
        QCoreApplication::exit(code);
    });

    ApplicationShell::Collaborators collaborators{
        r.clock,
        *p.view,
        r.webApi,
        p.alerts,
        *p.loginService,
        r.store,
        [&p, microphone]() -> std::unique_ptr<IReceiverConnection> {
            return p.recording.createConnection(p.alerts, microphone);
        },
        &ReceiverRuntime::setPrimaryReceiver};
    // Credentials given on the command line take the place of the automatic login.
    const bool autoLogin = !password && Preferences::autoLogin();
    p.shell = std::make_unique<ApplicationShell>(
        collaborators, ApplicationShell::Options{Globals::isRemote(), autoLogin});

    p.terminationSignals = std::make_unique<TerminationSignals>([&p](int signal) {
        p.log.write(u"exit"_s,
                    u"signal %1: shutting down (a second signal ends at once)"_s.arg(signal));
        p.shell->exitSequence();
    });

    p.shell->start();
    if (password)
        p.loginService->login(_commandLine.user, *password);

    const int loopCode = QCoreApplication::exec();
    return loopCode != 0 ? loopCode : exitCode;
}
