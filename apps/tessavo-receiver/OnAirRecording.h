#pragma once

#include "receiver/services/AsRunLogStore.h"
#include "receiver/services/AsRunRecorder.h"
#include "receiver/services/OnAirRecorder.h"
#include "receiver/services/RecordingRtmpFactory.h"

#include <memory>

class IAlertPresenter;
class IMicrophone;
class ReceiverConnection;
class ReceiverRuntime;

// The on-air recorder of a run and the RTMP factory that feeds it: every connection made here
// records its users on air while recording is on, the window's and the headless program's
// alike, and writes its as-run log. Outlives the connections it makes.
class OnAirRecording
{
public:
    // alerts: where a recording failure is told; it outlives this.
    OnAirRecording(ReceiverRuntime& runtime, IAlertPresenter& alerts);

    // A fresh connection of the runtime, attached to the recorder until it goes.
    std::unique_ptr<ReceiverConnection> createConnection(IAlertPresenter& alerts,
                                                         IMicrophone* microphone);

    OnAirRecorder& recorder() { return _recorder; }
    AsRunLogStore& asRunLog() { return _asRunLog; }

private:
    ReceiverRuntime& _runtime;
    OnAirRecorder _recorder;
    RecordingRtmpFactory _rtmp;
    AsRunLogStore _asRunLog;
    AsRunRecorder _asRun;
};
