#pragma once

#include "RtmpMessage.h"
#include "RtmpTransportFactory.h"
#include "RtmpUrl.h"

#include <QObject>

#include <memory>

class Clock;
class IRtmpTransport;
class RtmpSession;
class Timer;

// The client's pipe to one server: a transport (TCP, or the HTTP tunnel when TCP cannot be
// opened and the fall-back is allowed) with an RTMP session on top, up to a finished handshake.
class RtmpClientLink final : public QObject
{
    Q_OBJECT
public:
    // How long TCP and the handshake may take before the tunnel is tried (or the open fails).
    static constexpr qint64 OPEN_TIMEOUT_MS = 8000;
    static constexpr quint32 OUTGOING_CHUNK_SIZE = 4096;

    explicit RtmpClientLink(Clock& clock, QObject* parent = nullptr);
    ~RtmpClientLink() override;

    void setTunnelPort(quint16 port) { _tunnelPort = port; }
    // Before open: where the transports come from (TCP and the HTTP tunnel otherwise).
    void setTransportFactory(RtmpTransportFactory factory) { _makeTransport = std::move(factory); }
    void open(const RtmpUrl& url, bool tunnelFallback);
    void send(const RtmpMessage& message, quint32 chunkStreamId);
    // Ends without signals.
    void close();
    bool isReady() const { return _ready; }
    // The address to name in the connect command, for the transport in use.
    QString tcUrl() const;
    const RtmpSession* session() const { return _session.get(); }

signals:
    void ready();
    void message(const RtmpMessage& message);
    // Nothing could be opened; error says why.
    void failed(const QString& error);
    // A ready link ended; error is empty when the server closed in order.
    void closed(const QString& error);

private:
    void openTransport(bool tunnel);
    void onOpened();
    void onLost(const QString& error);
    void dropTransport();

    Clock& _clock;
    RtmpTransportFactory _makeTransport;
    std::unique_ptr<IRtmpTransport> _transport;
    std::unique_ptr<RtmpSession> _session;
    std::unique_ptr<Timer> _openTimer;
    RtmpUrl _url;
    quint16 _tunnelPort = RtmpUrl::RTMPT_PORT;
    bool _tunnelFallback = false;
    bool _tunnelling = false;
    bool _ready = false;
};
