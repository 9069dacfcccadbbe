#pragma once

#include "ReporterProfile.h"

#include "platform/rtmp/IRemoteSharedObject.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class Clock;
class CueMeter;
class INetConnection;
class INetStream;
class IRtmpFactory;
class Timer;
class ToneSource;

// One field client: asks to be admitted, acknowledges, keeps itself alive, publishes its tone,
// reports its level while on air, listens to its cue and leaves when it is removed. Commands
// make it misbehave the way real field clients do.
class SimulatedReporter
{
public:
    using Output = std::function<void(const QString& line)>;

    static constexpr qint64 AUTH_RETRY_MS = 2000;
    // Reporters that find the channel free at the same moment mostly ask one after another;
    // the receiver copes with the rest, as it must with real field clients.
    static constexpr qint64 AUTH_STAGGER_MS = 250;
    static constexpr int AUTH_STAGGER_SLOTS = 4;
    static constexpr qint64 RECONNECT_MS = 5000;
    static constexpr qint64 ACTIVITY_INTERVAL_MS = 200;
    static constexpr qint64 CUE_REPORT_MS = 5000;
    static constexpr int DEFAULT_KEEP_ALIVE_SECONDS = 5;
    static constexpr qint64 GARBAGE_SPACING_MS = 300;

    SimulatedReporter(ReporterProfile profile, QString serverUrl, Clock& clock,
                      IRtmpFactory& factory, std::unique_ptr<ToneSource> tone, Output output);
    ~SimulatedReporter();
    SimulatedReporter(const SimulatedReporter&) = delete;
    SimulatedReporter& operator=(const SimulatedReporter&) = delete;

    const ReporterProfile& profile() const { return _profile; }

    void join();
    // Stops the live stream and disconnects; stays out until join().
    void leave();
    void rejoin();
    // The stream stays on, without audio.
    void setSilent(bool silent);
    // A steady reference tone of a pitch and peak level instead of the reporter's own swelling
    // tone, or (swell) the own tone again.
    void setSteadyTone(double pitchHz, double dbfs);
    void setSwellingTone();
    void setKeepAlivesEnabled(bool enabled);
    // Writes malformed commands and values, one after another.
    void writeGarbage();

    bool isConnected() const;
    bool isAdmitted() const { return _admitted; }
    bool isOnAir() const { return _onAir; }
    bool isSilent() const;
    bool keepAlivesEnabled() const { return _keepAlivesEnabled; }
    qint64 keepAliveIntervalMs() const;
    int cueLevel() const;
    double cueDelay() const;
    QString liveStreamName() const;
    QString cueStreamName() const;
    QString statusText() const;

private:
    void connectNow();
    void teardown();
    void onConnectionStatus(const QString& code);
    void onChannelControlSync(const QList<SharedObjectChange>& changes);
    void onActiveChannelSync(const QList<SharedObjectChange>& changes);
    void handleCommand(const QString& value);
    void resumeAdmission();
    void scheduleAdmission();
    void askForAdmission();
    void readReceiverKeepAlive(const QString& value);
    void writeKeepAlive();
    void writeActivity();
    void watchCue();
    void say(const QString& text) const;

    ReporterProfile _profile;
    QString _serverUrl;
    Clock& _clock;
    IRtmpFactory& _factory;
    std::unique_ptr<ToneSource> _tone;
    Output _output;
    std::unique_ptr<CueMeter> _cueMeter;

    std::unique_ptr<INetConnection> _connection;
    std::unique_ptr<IRemoteSharedObject> _channelControl;
    std::unique_ptr<IRemoteSharedObject> _activeChannel;
    std::unique_ptr<INetStream> _liveStream;
    std::unique_ptr<INetStream> _cueStream;
    std::unique_ptr<QObject> _context; // ends the listeners of the current session

    std::unique_ptr<Timer> _reconnectTimer;
    std::unique_ptr<Timer> _authTimer;
    std::unique_ptr<Timer> _keepAliveTimer;
    std::unique_ptr<Timer> _activityTimer;
    std::unique_ptr<Timer> _cueTimer;

    bool _wanted = false;
    bool _connected = false;
    bool _channelControlSynced = false;
    bool _admitted = false;
    // Admitted before the connection was lost: the receiver still lists us.
    bool _admittedBeforeLoss = false;
    bool _onAir = false;
    bool _keepAlivesEnabled = true;
    bool _publishing = false;
    bool _cueHeard = false;
    // The server has taken an "AUTH" of this session: a "REMOVE" it tells of before that was
    // written before it, for an earlier session, and is not for us.
    bool _authTaken = false;
    qint64 _lastAuthMs = -1;
    qint64 _cueLastReportMs = -1;
    int _keepAliveSeconds = DEFAULT_KEEP_ALIVE_SECONDS;
    int _keepAliveTimeoutSeconds = 0;
    QString _lastMessage;
    QVariant _latency;
};
