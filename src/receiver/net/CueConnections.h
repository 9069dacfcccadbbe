#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class INetConnection;
class IRtmpFactory;

// Where the cue streams go. A media server may carry only so many streams on one connection:
// the control connection takes cue streams until the server refuses one, then connections of
// their own to the same server take the rest, each until the server refuses one there too.
class CueConnections
{
public:
    // More than any newsroom needs; a server that keeps refusing is not asked without end.
    static constexpr int MAX_OWN_CONNECTIONS = 64;

    using Notice = std::function<void(INetConnection* connection)>;
    using Count = std::function<int(const INetConnection* connection)>;

    // streamsOn: how many cue streams a connection carries now. ready: one of our connections
    // has connected; lost: one has closed or failed (it is closed and forgotten after the
    // notice).
    CueConnections(IRtmpFactory& rtmp, Count streamsOn, Notice ready, Notice lost);
    ~CueConnections();
    CueConnections(const CueConnections&) = delete;
    CueConnections& operator=(const CueConnections&) = delete;

    // The first connected one with room for one more cue stream, the control connection
    // first; null when none has.
    INetConnection* withRoom(INetConnection* control) const;
    // Whether one of our connections has not yet shown that it carries a stream (it is still
    // connecting, or none of its streams has started).
    bool isUnproven() const;
    // Opens one more connection to url; false when the bound is reached.
    bool open(const QString& url);

    // A stream has started on it.
    void markCarrying(const INetConnection* connection) { _carrying.insert(connection); }
    bool isCarrying(const INetConnection* connection) const;
    // The server refused one more stream on it: it carries what it has now and no more.
    void markFull(const INetConnection* connection)
    {
        _limits[connection] = _streamsOn(connection);
    }
    // What a server carries may change (other clients, a restart): ask again.
    void forgetLimits() { _limits.clear(); }
    void forget(INetConnection* connection);

    bool isOwn(const INetConnection* connection) const;
    int ownCount() const { return int(_own.size()); }
    // Closes our connected connections that are not among those that carry a stream.
    void closeUnused(const QSet<const INetConnection*>& carrying);
    void closeAll();

private:
    void onStatus(INetConnection* connection, const QString& code);
    bool hasRoom(const INetConnection* connection) const;

    IRtmpFactory& _rtmp;
    Notice _ready;
    Notice _lost;
    std::vector<std::unique_ptr<INetConnection>> _own;
    Count _streamsOn;
    QHash<const INetConnection*, int> _limits;
    QSet<const INetConnection*> _carrying;
    std::unique_ptr<QObject> _context = std::make_unique<QObject>(); // ends our listeners
};
