#pragma once

#include "apps/program/ProgramRuntime.h"
#include "platform/audio/MediaRtmpFactory.h"
#include "platform/audio/MicrophoneList.h"
#include "receiver/services/NewsroomOutputs.h"
#include "receiver/services/OnAirLoudness.h"

#include <QString>

#include <memory>

class AppSettings;
class IAlertPresenter;
class IMicrophone;
class IReceiverConnection;
class IRtmpFactory;
class ReceiverConnection;

// What the receiver needs whether it shows a window or not: the program's runtime, the
// programme and preview outputs, the microphones, and how a connection is made.
class ReceiverRuntime : public ProgramRuntime
{
public:
    explicit ReceiverRuntime(const AppSettings& settings);
    ~ReceiverRuntime();
    ReceiverRuntime(const ReceiverRuntime&) = delete;
    ReceiverRuntime& operator=(const ReceiverRuntime&) = delete;

    // The microphone --mic names, or the system's default. False, printed, when none has it.
    bool chooseMicrophone(const QString& name, IMicrophone** microphone);

    // A fresh receiver connection feeding its cue from the microphone, over the given RTMP
    // factory (the runtime's own when none), previewing on the preview output.
    std::unique_ptr<ReceiverConnection> createConnection(IAlertPresenter& alerts,
                                                         IMicrophone* microphone,
                                                         IRtmpFactory* rtmpFactory = nullptr);
    static void setPrimaryReceiver(IReceiverConnection& connection, bool primary);

    // Measures what the programme output plays and the cue sends; outlives both.
    OnAirLoudness loudness;
    NewsroomOutputs outputs;
    // The audio on air plays on the programme output; previews on the preview output, never
    // recorded.
    MediaRtmpFactory rtmp;
    MediaRtmpFactory previewRtmp;
    MicrophoneList microphones;

private:
    QString _recordingsHost;
};
