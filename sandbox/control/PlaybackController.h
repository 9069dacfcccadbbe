#pragma once

#include "platform/rtmp/IRemoteSharedObject.h"

#include <QObject>

#include <functional>
#include <memory>

class Clock;
class INetConnection;
class IRtmpFactory;
class Timer;

// The outside controller of recorded files: writes "PLAY: <name>.<ext>" and
// "STOP: <name>.<ext>" to the remote-control object and reports the receiver's "COMPLETE".
class PlaybackController
{
public:
    using Output = std::function<void(const QString& line)>;

    static constexpr qint64 RECONNECT_MS = 5000;

    PlaybackController(QString serverUrl, QString clientId, Clock& clock, IRtmpFactory& factory,
                       Output output);
    ~PlaybackController();
    PlaybackController(const PlaybackController&) = delete;
    PlaybackController& operator=(const PlaybackController&) = delete;

    void start();
    // False with a reason when the command cannot be written now.
    bool play(const QString& file, QString* error = nullptr);
    bool stop(const QString& file, QString* error = nullptr);

    bool isReady() const;
    // The property as the controller last saw it.
    QString lastValue() const;
    int completions() const { return _completions; }

private:
    bool write(const QString& keyword, const QString& file, QString* error);
    void connectNow();
    void onSync(const QList<SharedObjectChange>& changes);

    QString _serverUrl;
    QString _clientId;
    Clock& _clock;
    IRtmpFactory& _factory;
    Output _output;
    std::unique_ptr<QObject> _context;
    std::unique_ptr<INetConnection> _connection;
    std::unique_ptr<IRemoteSharedObject> _remoteControl;
    std::unique_ptr<Timer> _reconnectTimer;
    int _completions = 0;
};
