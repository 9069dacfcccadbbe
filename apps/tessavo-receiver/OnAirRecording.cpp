#include "OnAirRecording.h"

#include "ReceiverRuntime.h"

#include "receiver/BroadcastPreferences.h"
#include "receiver/net/ReceiverConnection.h"

OnAirRecording::OnAirRecording(ReceiverRuntime& runtime, IAlertPresenter& alerts)
    : _runtime(runtime), _recorder(runtime.clock, alerts), _rtmp(runtime.rtmp, _recorder),
      _asRunLog(AsRunLogStore::folderIn(runtime.profile)),
      _asRun(runtime.clock, _asRunLog, &runtime.loudness, &_recorder)
{
    // What a crash left open, then the days past keeping.
    _asRunLog.recoverOpen();
    _asRunLog.prune(QDateTime::fromMSecsSinceEpoch(runtime.clock.currentMSecsSinceEpoch()).date(),
                    BroadcastPreferences::asRunRetentionDays());
}

std::unique_ptr<ReceiverConnection> OnAirRecording::createConnection(IAlertPresenter& alerts,
                                                                     IMicrophone* microphone)
{
    std::unique_ptr<ReceiverConnection> connection =
        _runtime.createConnection(alerts, microphone, &_rtmp);
    _recorder.attach(*connection);
    _asRun.attach(*connection);
    const IReceiverConnection* attached = connection.get();
    QObject::connect(connection.get(), &QObject::destroyed, &_recorder,
                     [this, attached] { _recorder.detach(*attached); });
    QObject::connect(connection.get(), &QObject::destroyed, &_asRun,
                     [this, attached] { _asRun.detach(*attached); });
    return connection;
}
