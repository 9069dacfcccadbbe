#pragma once

#include "platform/audio/MediaRtmpFactory.h"
#include "platform/audio/MicrophoneList.h"
#include "platform/store/EncryptedLocalStore.h"
#include "platform/time/SystemClock.h"
#include "receiver/services/NewsroomOutputs.h"
#include "shared/net/WebApi.h"

#include <QString>

#include <memory>
#include <optional>

class AppSettings;
class IAlertPresenter;
class IMicrophone;
class IReceiverConnection;
class IRtmpFactory;
class ReceiverConnection;
struct ReceiverCommandLine;

// What the receiver needs whether it shows a window or not: the clock, the encrypted store of
// the profile, the programme and preview outputs, the media and web API layers, and how a
// connection is made.
class ReceiverRuntime
{
public:
    // Makes the profile folder, points the preferences and the web API client at the settings.
    explicit ReceiverRuntime(const AppSettings& settings);
    ~ReceiverRuntime();
    ReceiverRuntime(const ReceiverRuntime&) = delete;
    ReceiverRuntime& operator=(const ReceiverRuntime&) = delete;

    // The password of --password-file when --user is given. False, with the error printed,
    // when the file cannot be read.
    static bool readCredentials(const ReceiverCommandLine& commandLine,
                                std::optional<QString>* password);
    // The microphone --mic names, or the system's default. False, printed, when none has it.
    bool chooseMicrophone(const QString& name, IMicrophone** microphone);

    // A fresh receiver connection feeding its cue from the microphone, over the given RTMP
    // factory (the runtime's own when none), previewing on the preview output.
    std::unique_ptr<ReceiverConnection> createConnection(IAlertPresenter& alerts,
                                                         IMicrophone* microphone,
                                                         IRtmpFactory* rtmpFactory = nullptr);
    static void setPrimaryReceiver(IReceiverConnection& connection, bool primary);

    static void printError(const QString& text);

    const QString profile;
    SystemClock clock;
    EncryptedLocalStore store;
    NewsroomOutputs outputs;
    // The audio on air plays on the programme output; previews on the preview output, never
    // recorded.
    MediaRtmpFactory rtmp;
    MediaRtmpFactory previewRtmp;
    MicrophoneList microphones;
    WebApi webApi;

private:
    QString _recordingsHost;
};
