#include "HeadlessReceiver.h"

#include "HeadlessAlertPresenter.h"
#include "HeadlessLog.h"
#include "HeadlessView.h"
#include "PasswordFile.h"

#include "platform/app/AppSettings.h"
#include "platform/app/TerminationSignals.h"
#include "platform/audio/MediaRtmpFactory.h"
#include "platform/audio/MicrophoneList.h"
#include "platform/audio/SoundServerNoise.h"
#include "platform/net/AvailabilityProbe.h"
#include "platform/store/EncryptedLocalStore.h"
#include "platform/time/SystemClock.h"
#include "receiver/ApplicationShell.h"
#include "receiver/Globals.h"
#include "receiver/Preferences.h"
#include "receiver/net/ReceiverConnection.h"
#include "receiver/services/OnAirRecorder.h"
#include "receiver/services/RecordingRtmpFactory.h"
#include "shared/SavedAccounts.h"
#include "shared/events/LoginEvent.h"
#include "shared/net/APIClient.h"
#include "shared/net/WebApi.h"
#include "shared/services/LoginService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDevice>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString SAVED_ACCOUNTS_STORE = u"rodevazuver"_s;
const QString ACCOUNT_ROLE = u"Receiver"_s;

void printError(const QString& text)
{
    std::fprintf(stderr, "tessavo-receiver: %s\n", text.toLocal8Bit().constData());
}
} // namespace

struct HeadlessReceiver::Parts
{
    explicit Parts(const AppSettings& settings)
        : profile(settings.profileFolder()), store(profile, Globals::RECEIVER_APPLICATION_ID),
          log(clock), alerts(clock, log), rtmp(clock), recorder(clock, alerts),
          recordingRtmp(rtmp, recorder), microphones(clock)
    {
    }

    QString profile;
    SystemClock clock;
    EncryptedLocalStore store;
    HeadlessLog log;
    HeadlessAlertPresenter alerts;
    MediaRtmpFactory rtmp;
    OnAirRecorder recorder;
    RecordingRtmpFactory recordingRtmp;
    MicrophoneList microphones;
    WebApi webApi;
    std::unique_ptr<LoginService> loginService;
    std::unique_ptr<HeadlessView> view;
    std::unique_ptr<ApplicationShell> shell;
    std::unique_ptr<TerminationSignals> terminationSignals;
};

HeadlessReceiver::HeadlessReceiver(const ReceiverCommandLine& commandLine,
                                   const AppSettings& settings)
    : _commandLine(commandLine)
{
    QDir().mkpath(settings.profileFolder());
    Preferences::setProfileFolder(settings.profileFolder());
    _parts = std::make_unique<Parts>(settings);
    SavedAccounts::init(SAVED_ACCOUNTS_STORE, _parts->profile, _parts->store);
    APIClient::configure(_parts->clock, APIClientSettings{settings.apiBase(), settings.caFile()});
    _recordingsHost = settings.recordingsHost();
}

HeadlessReceiver::~HeadlessReceiver()
{
    if (_parts) {
        _parts->terminationSignals.reset();
        _parts->shell.reset();
        _parts->view.reset();
        _parts->loginService.reset();
    }
    APIClient::releaseInstance();
    SavedAccounts::close();
}

int HeadlessReceiver::run()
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
        if (QFile::permissions(_commandLine.passwordFile) &
            (QFileDevice::ReadGroup | QFileDevice::ReadOther))
            p.log.write(u"login"_s, u"the password file can be read by other users"_s);
    } else if (!Preferences::autoLogin() || !p.store.contains(LoginService::ITEM_USERNAME)) {
        printError(u"no credentials: give --user and --password-file, or log in once with "
                   "auto-login on"_s);
        return 2;
    }

    IMicrophone* microphone = nullptr;
    if (!_commandLine.microphone.isEmpty()) {
        microphone = p.microphones.microphone(_commandLine.microphone);
        if (!microphone) {
            printError(u"no microphone named \"%1\"; there are: %2"_s.arg(
                _commandLine.microphone, p.microphones.names().join(u", "_s)));
            return 2;
        }
    } else {
        microphone = p.microphones.defaultMicrophone();
    }
    p.log.write(u"microphone"_s, microphone ? microphone->name() : u"none"_s);
    if (SoundServerNoise::noSoundServer())
        p.log.write(u"audio"_s, u"no sound server: no microphone and no audio output"_s);

    int exitCode = 0;
    p.loginService = std::make_unique<LoginService>(ACCOUNT_ROLE,
                                                    Preferences::saveAccountInfoChecked(), p.store);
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

    const QString recordingsHost = _recordingsHost;
    ApplicationShell::Collaborators collaborators{
        p.clock,
        *p.view,
        p.webApi,
        p.alerts,
        *p.loginService,
        p.store,
        [&p, microphone, recordingsHost]() -> std::unique_ptr<IReceiverConnection> {
            auto connection = std::make_unique<ReceiverConnection>(
                p.clock, p.recordingRtmp, p.webApi, p.alerts,
                [&p] { return std::make_unique<AvailabilityProbe>(p.clock); }, recordingsHost);
            connection->setMicMicrophone(microphone);
            p.recorder.attach(*connection);
            const IReceiverConnection* attached = connection.get();
            QObject::connect(connection.get(), &QObject::destroyed, &p.recorder,
                             [&p, attached] { p.recorder.detach(*attached); });
            return connection;
        },
        [](IReceiverConnection& connection, bool primary) {
            if (auto* receiver = dynamic_cast<ReceiverConnection*>(&connection))
                receiver->blnPrimaryReceiver = primary;
        }};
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
