/*
 * Spreads cue streams over the control connection and further connections held in _own. The caller
 * asks withRoom() for a place, calls open() when there is none, and hears through _ready or _lost
 * how the new connection fared. Limits are learned from refusals: markFull() records the current
 * stream count, and hasRoom() compares against it. Connections leave _own through forget(), which
 * also drops what was noted about them.
 */
#include "CueConnections.h"

#include "platform/rtmp/INetConnection.h"
#include "platform/rtmp/IRtmpFactory.h"
#include "platform/rtmp/NetStatus.h"

#include <algorithm>

CueConnections::CueConnections(IRtmpFactory& rtmp, Count streamsOn, Notice ready, Notice lost)
    : _rtmp(rtmp), _ready(std::move(ready)), _lost(std::move(lost)),
      _streamsOn(std::move(streamsOn))
{
}

CueConnections::~CueConnections()
{
    closeAll();
}

INetConnection* CueConnections::withRoom(INetConnection* control) const
{
    // A control connection that is down takes the stream as before: it publishes once it is up.
    if (control && hasRoom(control))
        return control;
    for (const auto& own : _own) {
        if (own->isConnected() && hasRoom(own.get()))
            return own.get();
    }
    return nullptr;
}

bool CueConnections::hasRoom(const INetConnection* connection) const
{
    const auto limit = _limits.constFind(connection);
    // Without a recorded limit there is room. With a limit of 5, five streams fill the connection
    // and a stream that ends makes room again; a limit of 0 shuts it out until forgetLimits().
    return limit == _limits.constEnd() || _streamsOn(connection) < *limit;
}

bool CueConnections::isUnproven() const
{
    return std::any_of(_own.begin(), _own.end(),
                       [this](const auto& own) { return !isCarrying(own.get()); });
}

bool CueConnections::isCarrying(const INetConnection* connection) const
{
    return _carrying.contains(connection);
}

bool CueConnections::open(const QString& url)
{
    if (int(_own.size()) >= MAX_OWN_CONNECTIONS)
        return false;
    std::unique_ptr<INetConnection> connection = _rtmp.createConnection();
    INetConnection* raw = connection.get();
    raw->setObjectEncoding(INetConnection::ObjectEncoding::Amf3);
    // Nothing the server calls here matters to the cue.
    raw->setCallHandler([](const QString&, const QVariantList&) {});
    raw->setTunnelFallbackAllowed(true);
    QObject::connect(raw, &INetConnection::netStatus, _context.get(),
                     [this, raw](const QString& code, const QVariantMap&) { onStatus(raw, code); });
    // Owned and listened to before connect(), so even a status reported at once finds the
    // connection in _own.
    _own.push_back(std::move(connection));
    raw->connect(url);
    return true;
}

void CueConnections::onStatus(INetConnection* connection, const QString& code)
{
    if (code == QLatin1String(NetStatus::CONNECT_SUCCESS)) {
        _ready(connection);
        return;
    }
    if (code != QLatin1String(NetStatus::CONNECT_CLOSED) &&
        code != QLatin1String(NetStatus::CONNECT_FAILED) &&
        code != QLatin1String(NetStatus::CONNECT_REJECTED))
        return;
    // The notice comes first, while the connection is still known and its carrying mark can still
    // be read.
    _lost(connection);
    forget(connection);
}

void CueConnections::forget(INetConnection* connection)
{
    // Both are keyed by address, so a later connection at the same address must not inherit them.
    // For the control connection, which is not in _own, this is all that happens.
    _limits.remove(connection);
    _carrying.remove(connection);
    auto it = std::find_if(_own.begin(), _own.end(),
                           [connection](const auto& own) { return own.get() == connection; });
    if (it == _own.end())
        return;
    std::unique_ptr<INetConnection> gone = std::move(*it);
    _own.erase(it);
    // Silenced before close(), so closing it ourselves does not come back through onStatus() as a
    // loss.
    QObject::disconnect(gone.get(), nullptr, _context.get(), nullptr);
    gone->close();
    // It may be reporting right now: it goes once that report is done.
    gone.release()->deleteLater();
}

bool CueConnections::isOwn(const INetConnection* connection) const
{
    return std::any_of(_own.begin(), _own.end(),
                       [connection](const auto& own) { return own.get() == connection; });
}

void CueConnections::closeUnused(const QSet<const INetConnection*>& carrying)
{
    // forget() erases from _own, so the unused ones are gathered before any is closed. Those still
    // connecting are left alone.
    std::vector<INetConnection*> unused;
    for (const auto& own : _own) {
        if (own->isConnected() && !carrying.contains(own.get()))
            unused.push_back(own.get());
    }
    for (INetConnection* connection : unused)
        forget(connection);
}

void CueConnections::closeAll()
{
    // Each forget() takes the last element out, so the loop ends.
    while (!_own.empty())
        forget(_own.back().get());
    _limits.clear();
    _carrying.clear();
}
