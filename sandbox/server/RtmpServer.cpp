/*
 * Accepts loopback connections and wraps each in a session that it owns until the session reports
 * its end. Sessions find their application through the lookup given to them here, which picks by
 * name from the registered list. Applications are not owned and must outlive the server, since
 * closing it still calls into them.
 */
#include "RtmpServer.h"

#include "RtmpApplication.h"

#include "platform/net/TcpConnection.h"
#include "platform/net/TcpServer.h"

#include <QHostAddress>
#include <QObject>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

RtmpServer::RtmpServer(Clock& clock, Log log)
    : _clock(clock), _log(std::move(log)), _server(std::make_unique<TcpServer>()),
      _context(std::make_unique<QObject>())
{
    // An empty log is replaced by one that does nothing, so neither the server nor its sessions
    // need to test it.
    if (!_log)
        _log = [](const QString&) {};
    _server->setConnectionHandler([this](std::unique_ptr<TcpConnection> connection) {
        // Sessions that have ended but are not yet removed still take up a place.
        if (int(_sessions.size()) >= _maxClients) {
            _log(u"media server: too many clients, %1 refused"_s.arg(connection->peerAddress()));
            connection->close();
            return;
        }
        _sessions.push_back(std::make_unique<ServerSession>(
            _nextId++, std::move(connection), _clock, _settings,
            [this](const QString& app) { return application(app); }, _log,
            [this](ServerSession* session) { remove(session); }));
    });
}

RtmpServer::~RtmpServer()
{
    close();
}

void RtmpServer::addApplication(RtmpApplication* application)
{
    _applications << application;
}

bool RtmpServer::listen(const QString& address, quint16 port, QString* error)
{
    // Text that is not an IP address parses to a null address, which is not loopback, so host
    // names such as "localhost" are refused too.
    if (!QHostAddress(address).isLoopback()) {
        if (error)
            *error = u"the media server listens on loopback addresses only, not %1"_s.arg(address);
        return false;
    }
    return _server->listen(address, port, error);
}

bool RtmpServer::addressInUse() const
{
    return _server->addressInUse();
}

void RtmpServer::close()
{
    _server->close();
    // Each session tells its application it has gone before it is destroyed.
    for (auto& session : _sessions)
        session->end(u"the media server stops"_s);
    // Destroying a session tears it down at once, without waiting for the event loop.
    _sessions.clear();
}

QString RtmpServer::address() const
{
    return _server->localAddress();
}

quint16 RtmpServer::port() const
{
    return _server->localPort();
}

RtmpApplication* RtmpServer::application(const QString& app) const
{
    RtmpApplication* best = nullptr;
    for (RtmpApplication* candidate : _applications) {
        const QString name = candidate->name();
        const bool matches = app.compare(name, Qt::CaseInsensitive) == 0 ||
                             app.startsWith(name + u'/', Qt::CaseInsensitive);
        // The longest matching name wins: with "cfx" and "cfx/st" registered, "cfx/st/a" goes to
        // "cfx/st", while "cfx/stuff" matches only "cfx".
        if (matches && (!best || name.size() > best->name().size()))
            best = candidate;
    }
    return best;
}

quint64 RtmpServer::droppedAudio() const
{
    quint64 total = _droppedByGone;
    for (const auto& session : _sessions)
        total += session->droppedAudio();
    return total;
}

void RtmpServer::remove(ServerSession* session)
{
    // Called from inside the session's own handlers: delete it from the event loop.
    QTimer::singleShot(0, _context.get(), [this, session] {
        // The context object ties this call to the server's life. The pointer is only compared
        // until a match is found, so a session already gone does no harm.
        _sessions.remove_if([this, session](const std::unique_ptr<ServerSession>& s) {
            if (s.get() != session)
                return false;
            // Carries the count over before the session is destroyed, so the total does not fall
            // when a client leaves.
            _droppedByGone += s->droppedAudio();
            return true;
        });
    });
}
