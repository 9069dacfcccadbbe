#include "ReceiverRuntime.h"

#include "PasswordFile.h"
#include "ReceiverCommandLine.h"

#include "platform/app/AppSettings.h"
#include "platform/net/AvailabilityProbe.h"
#include "receiver/Globals.h"
#include "receiver/Preferences.h"
#include "receiver/net/ReceiverConnection.h"
#include "shared/SavedAccounts.h"
#include "shared/net/APIClient.h"

#include <QDir>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {
QString preparedProfile(const AppSettings& settings)
{
    QDir().mkpath(settings.profileFolder());
    Preferences::setProfileFolder(settings.profileFolder());
    return settings.profileFolder();
}
} // namespace

ReceiverRuntime::ReceiverRuntime(const AppSettings& settings)
    : profile(preparedProfile(settings)), store(profile, Globals::RECEIVER_APPLICATION_ID),
      outputs(clock), rtmp(clock, outputs.programme()), previewRtmp(clock, outputs.preview()),
      microphones(clock), _recordingsHost(settings.recordingsHost())
{
    APIClient::configure(clock, APIClientSettings{settings.apiBase(), settings.caFile()});
}

ReceiverRuntime::~ReceiverRuntime()
{
    APIClient::releaseInstance();
    SavedAccounts::close();
}

void ReceiverRuntime::printError(const QString& text)
{
    std::fprintf(stderr, "tessavo-receiver: %s\n", text.toLocal8Bit().constData());
}

bool ReceiverRuntime::readCredentials(const ReceiverCommandLine& commandLine,
                                      std::optional<QString>* password)
{
    if (commandLine.user.isEmpty())
        return true;
    QString error;
    *password = readPasswordFile(commandLine.passwordFile, &error);
    if (!*password)
        printError(error);
    return password->has_value();
}

bool ReceiverRuntime::chooseMicrophone(const QString& name, IMicrophone** microphone)
{
    *microphone = name.isEmpty() ? microphones.defaultMicrophone() : microphones.microphone(name);
    if (!name.isEmpty() && !*microphone) {
        printError(u"no microphone named \"%1\"; there are: %2"_s.arg(
            name, microphones.names().join(u", "_s)));
        return false;
    }
    return true;
}

std::unique_ptr<ReceiverConnection> ReceiverRuntime::createConnection(IAlertPresenter& alerts,
                                                                      IMicrophone* microphone,
                                                                      IRtmpFactory* rtmpFactory)
{
    auto connection = std::make_unique<ReceiverConnection>(
        clock, rtmpFactory ? *rtmpFactory : rtmp, webApi, alerts,
        [this] { return std::make_unique<AvailabilityProbe>(clock); }, _recordingsHost);
    connection->setMicMicrophone(microphone);
    connection->setPreviewRtmp(&previewRtmp);
    connection->setPreviewDeviceApart(outputs.previewApart());
    QObject::connect(&outputs, &NewsroomOutputs::previewApartChanged, connection.get(),
                     [raw = connection.get()](bool apart) { raw->setPreviewDeviceApart(apart); });
    return connection;
}

void ReceiverRuntime::setPrimaryReceiver(IReceiverConnection& connection, bool primary)
{
    if (auto* receiver = dynamic_cast<ReceiverConnection*>(&connection))
        receiver->blnPrimaryReceiver = primary;
}
