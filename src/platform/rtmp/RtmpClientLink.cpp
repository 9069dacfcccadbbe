/*
 * Opens a transport, runs an RTMP session over it and reports how that ends. open() leads to
 * openTransport(), the transport's opened signal starts the handshake, and the session's ready
 * handler marks the link usable. Errors, closings and the timeout all meet in onLost(), which
 * chooses between a second try through the tunnel, failed and closed. Transport and session are
 * made and dropped together.
 */
#include "RtmpClientLink.h"

#include "RtmpLog.h"
#include "RtmpSession.h"
#include "Rtmpt.h"
#include "TcpTransport.h"
#include "platform/time/Clock.h"

RtmpClientLink::RtmpClientLink(Clock& clock, QObject* parent) : QObject(parent), _clock(clock)
{
    _openTimer = _clock.createTimer(OPEN_TIMEOUT_MS, false);
    _openTimer->setCallback([this] { onLost(QStringLiteral("no answer from the server")); });
}

RtmpClientLink::~RtmpClientLink()
{
    dropTransport();
}

void RtmpClientLink::open(const RtmpUrl& url, bool tunnelFallback)
{
    close();
    _url = url;
    // An address that already asks for the tunnel has nothing to fall back to.
    _tunnelFallback = tunnelFallback && !url.isTunnel();
    openTransport(url.isTunnel());
}

void RtmpClientLink::openTransport(bool tunnel)
{
    dropTransport();
    _tunnelling = tunnel;
    if (_makeTransport)
        _transport = _makeTransport(tunnel);
    else if (tunnel)
        _transport = std::make_unique<Rtmpt>(_clock);
    else
        _transport = std::make_unique<TcpTransport>();
    _session =
        std::make_unique<RtmpSession>(Handshake::Role::Client, quint32(_clock.monotonicMs()));
    IRtmpTransport* transport = _transport.get();
    // The raw pointer holds because dropTransport() ends the session while the transport still
    // awaits deletion by the event loop.
    _session->setSender([transport](const QByteArray& bytes) { transport->send(bytes); });
    _session->setReadyHandler([this] {
        _openTimer->stop();
        _ready = true;
        // Done before the signal, so the new chunk size is announced ahead of anything that a slot
        // sends.
        _session->setOutgoingChunkSize(OUTGOING_CHUNK_SIZE);
        emit ready();
    });
    _session->setMessageHandler([this](const RtmpMessage& m) { emit message(m); });
    _session->setErrorHandler([this](const QString& error) {
        // The session's handlers run inside it; leave it before it goes.
        QMetaObject::invokeMethod(
            this, [this, error] { onLost(error); }, Qt::QueuedConnection);
    });
    QObject::connect(transport, &IRtmpTransport::opened, this, &RtmpClientLink::onOpened);
    QObject::connect(transport, &IRtmpTransport::received, this,
                     [this](const QByteArray& bytes) { _session->receive(bytes); });
    QObject::connect(transport, &IRtmpTransport::closed, this, &RtmpClientLink::onLost);
    QObject::connect(transport, &IRtmpTransport::failed, this, &RtmpClientLink::onLost);
    // The timer runs for each attempt, and the signals are connected before open(), so an early
    // signal is not missed.
    _openTimer->start();
    // The fallback changes the port as well, while an address that names the tunnel itself keeps
    // its own.
    const quint16 port = tunnel && !_url.isTunnel() ? _tunnelPort : _url.port;
    qCDebug(lcRtmp) << "opening" << transport->scheme() << _url.host << port;
    transport->open(_url.host, port);
}

void RtmpClientLink::onOpened()
{
    _session->start();
}

void RtmpClientLink::onLost(const QString& error)
{
    // A queued session error can arrive after close(); there is nothing left to report then.
    if (!_transport)
        return;
    if (_ready) {
        // Closed before the signal, so a slot sees a link that is no longer ready and can open it
        // again.
        close();
        emit closed(error);
        return;
    }
    // openTransport(true) sets _tunnelling, so the tunnel is tried once and its own loss ends in
    // failed.
    if (_tunnelFallback && !_tunnelling) {
        qCInfo(lcRtmp) << "direct connection failed (" << error << "), trying the HTTP tunnel";
        openTransport(true);
        return;
    }
    close();
    emit failed(error.isEmpty() ? QStringLiteral("connection closed during the handshake") : error);
}

void RtmpClientLink::send(const RtmpMessage& message, quint32 chunkStreamId)
{
    if (_session)
        _session->send(message, chunkStreamId);
}

void RtmpClientLink::close()
{
    _openTimer->stop();
    _ready = false;
    dropTransport();
}

void RtmpClientLink::dropTransport()
{
    if (_transport) {
        // Disconnected first, so that a signal raised by close() does not come back into onLost().
        _transport->disconnect(this);
        _transport->close();
        // Its signal may be on the stack: let the event loop delete it.
        _transport.release()->deleteLater();
    }
    _session.reset();
}

QString RtmpClientLink::tcUrl() const
{
    // Works on a copy, so the address given to open() stays as it was. Scheme and port change only
    // after a fallback, by the same rule as in openTransport().
    RtmpUrl named = _url;
    if (_tunnelling && !_url.isTunnel()) {
        named.scheme = QStringLiteral("rtmpt");
        named.port = _tunnelPort;
    }
    return named.tcUrl();
}
