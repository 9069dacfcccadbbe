#pragma once

#include "ServerSession.h"

#include <QString>

#include <functional>
#include <list>
#include <memory>

class Clock;
class QObject;
class RtmpApplication;
class TcpServer;

// The sandbox's media server: RTMP on one loopback address and port, serving the applications
// it was given. A client that breaks the protocol is dropped; the others go on.
class RtmpServer
{
public:
    using Log = std::function<void(const QString& line)>;

    static constexpr quint16 DEFAULT_PORT = 1935;
    static constexpr int DEFAULT_MAX_CLIENTS = 512;

    RtmpServer(Clock& clock, Log log = {});
    ~RtmpServer();
    RtmpServer(const RtmpServer&) = delete;
    RtmpServer& operator=(const RtmpServer&) = delete;

    // Serves the application under its name; the server does not own it.
    void addApplication(RtmpApplication* application);
    void setSessionSettings(ServerSession::Settings settings) { _settings = settings; }
    void setMaxClients(int max) { _maxClients = max; }

    // Loopback addresses only ("127.0.0.1", "127.0.0.2", ...); port 0 takes a free one.
    bool listen(const QString& address, quint16 port, QString* error = nullptr);
    void close();
    // Whether the last listen failed because another socket holds the address and port.
    bool addressInUse() const;
    QString address() const;
    quint16 port() const;
    int clientCount() const { return int(_sessions.size()); }
    // Audio messages that clients too slow to read them did not get, since the start.
    quint64 droppedAudio() const;

private:
    RtmpApplication* application(const QString& app) const;
    void remove(ServerSession* session);

    Clock& _clock;
    Log _log;
    ServerSession::Settings _settings;
    int _maxClients = DEFAULT_MAX_CLIENTS;
    std::unique_ptr<TcpServer> _server;
    QList<RtmpApplication*> _applications;
    std::list<std::unique_ptr<ServerSession>> _sessions;
    std::unique_ptr<QObject> _context;
    quint64 _nextId = 1;
    quint64 _droppedByGone = 0;
};
