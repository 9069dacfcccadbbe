/*
 * Makes connections whose streams run through the recorder's RTMP factory, and detaches each from
 * the recorder when it is destroyed.
 */
#include "OnAirRecording.h"

#include "ReceiverRuntime.h"

#include "receiver/net/ReceiverConnection.h"

OnAirRecording::OnAirRecording(ReceiverRuntime& runtime, IAlertPresenter& alerts)
    : _runtime(runtime), _recorder(runtime.clock, alerts), _rtmp(runtime.rtmp, _recorder)
{
}

std::unique_ptr<ReceiverConnection> OnAirRecording::createConnection(IAlertPresenter& alerts,
                                                                     IMicrophone* microphone)
{
    std::unique_ptr<ReceiverConnection> connection =
        _runtime.createConnection(alerts, microphone, &_rtmp);
    _recorder.attach(*connection);
    const IReceiverConnection* attached = connection.get();
    // The recorder is the context object, so if it goes first, Qt drops this link and the lambda
    // is not called.
    QObject::connect(connection.get(), &QObject::destroyed, &_recorder,
                     [this, attached] { _recorder.detach(*attached); });
    return connection;
}
