#include "ReceiverRuntime.h"

#include "apps/program/ProgramStart.h"
#include "platform/app/AppSettings.h"
#include "platform/net/AvailabilityProbe.h"
#include "receiver/BroadcastPreferences.h"
#include "receiver/Globals.h"
#include "receiver/net/ReceiverConnection.h"
#include "shared/utils/ServiceLocator.h"

using namespace Qt::Literals::StringLiterals;

ReceiverRuntime::ReceiverRuntime(const AppSettings& settings)
    : ProgramRuntime(settings, Globals::RECEIVER_APPLICATION_ID), outputs(clock),
      rtmp(clock, outputs.programme()), previewRtmp(clock, outputs.preview()), microphones(clock),
      _recordingsHost(settings.recordingsHost())
{
    loudness.setEnabled(BroadcastPreferences::loudnessEnabled());
    loudness.setTruePeakLimit(BroadcastPreferences::truePeakLimit());
    rtmp.setOutputWrapper(loudness.outputWrapper());
    microphones.setSampleTap(loudness.cueTap());
    // The home screen's loudness display and the socket's "get-loudness" read it there.
    ServiceLocator::addService<OnAirLoudness>(&loudness);
}

ReceiverRuntime::~ReceiverRuntime()
{
    ServiceLocator::removeService<OnAirLoudness>();
}

bool ReceiverRuntime::chooseMicrophone(const QString& name, IMicrophone** microphone)
{
    *microphone = name.isEmpty() ? microphones.defaultMicrophone() : microphones.microphone(name);
    // Only a named microphone can fail. With no name and no default device the result is true and
    // the pointer null, so callers must cope with null.
    if (!name.isEmpty() && !*microphone) {
        ProgramStart::printError(u"no microphone named \"%1\"; there are: %2"_s.arg(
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
    // The present state is set by hand because the signal below tells only of later changes. With
    // the connection as the context object, Qt ends the link when it is destroyed, so raw is not
    // used after that.
    connection->setPreviewDeviceApart(outputs.previewApart());
    QObject::connect(&outputs, &NewsroomOutputs::previewApartChanged, connection.get(),
                     [raw = connection.get()](bool apart) { raw->setPreviewDeviceApart(apart); });
    return connection;
}

void ReceiverRuntime::setPrimaryReceiver(IReceiverConnection& connection, bool primary)
{
    // A connection of another type is left as it is.
    if (auto* receiver = dynamic_cast<ReceiverConnection*>(&connection))
        receiver->blnPrimaryReceiver = primary;
}
