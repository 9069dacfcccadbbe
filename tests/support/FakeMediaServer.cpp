/*
 * Keeps the shared state that a test's fake connections, streams and shared objects act on, and
 * turns writes and publishing into queued notifications. Property writes from parties and from the
 * test meet in applyWrite, which logs them, updates _objects at once and tells the joined parties
 * through deliver. Stream names are tracked by publisher and by player, and notifyPlayers tells
 * the players when a publisher comes or goes. The fakes are held as QPointers and not owned, so
 * destroyed ones are skipped when the lists are read.
 */
#include "FakeMediaServer.h"

#include "FakeNetConnection.h"
#include "FakeNetStream.h"
#include "FakeSharedObject.h"

#include "platform/time/Clock.h"
#include "tests/support/FakeClock.h"

#include <QObject>

#include <algorithm>

namespace {

// Returns a separate list, so callers can loop over it while the original changes. Entries of
// destroyed objects are skipped here but stay in the original.
template <typename T> QList<T*> alive(const QList<QPointer<T>>& list)
{
    QList<T*> result;
    for (const auto& item : list) {
        if (item)
            result.append(item.data());
    }
    return result;
}

} // namespace

FakeMediaServer::FakeMediaServer(Clock& clock)
    : _clock(clock), _context(std::make_unique<QObject>())
{
}

FakeMediaServer::~FakeMediaServer() = default;

// Does nothing with a Clock other than a FakeClock. Work just queued with a latency above 0 is not
// due yet and stays queued.
void FakeMediaServer::settle()
{
    if (auto* fake = dynamic_cast<FakeClock*>(&_clock))
        fake->advance(0);
}

// The latency is read when the work is queued, so a later setLatencyMs does not move it. Without a
// recipient, the server's own _context serves as the context object.
void FakeMediaServer::deliver(QObject* recipient, std::function<void()> fn)
{
    _clock.callLater(_latencyMs, recipient ? recipient : _context.get(), std::move(fn));
}

QVariant FakeMediaServer::property(const QString& object, const QString& key) const
{
    return _objects.value(object).value(key);
}

QVariantMap FakeMediaServer::data(const QString& object) const
{
    return _objects.value(object);
}

void FakeMediaServer::setProperty(const QString& object, const QString& key, const QVariant& value)
{
    applyWrite(nullptr, object, key, value, true);
}

void FakeMediaServer::write(FakeSharedObject* writer, const QString& object, const QString& key,
                            const QVariant& value)
{
    applyWrite(writer, object, key, value, false);
}

void FakeMediaServer::applyWrite(FakeSharedObject* writer, const QString& object,
                                 const QString& key, const QVariant& value, bool byField)
{
    // Creates the object on its first write, even if that write changes nothing.
    QVariantMap& values = _objects[object];
    const bool exists = values.contains(key);
    // With 5 stored, writing 5 is unchanged and writing 6 is not. An invalid value means deletion,
    // which is unchanged only when the key is missing.
    const bool unchanged = value.isValid() ? (exists && values.value(key) == value) : !exists;
    // Has to come before applyOwnWrite, which may count this very write as unconfirmed; the log
    // asks only about earlier ones.
    _writes.append(
        {object, key, value, byField, unchanged, writer && writer->hasUnconfirmedWrite(key)});

    QVariant writersOld;
    if (writer)
        writersOld = writer->applyOwnWrite(key, value, !unchanged);
    if (unchanged)
        return;
    if (value.isValid())
        values.insert(key, value);
    else
        values.remove(key);

    const QString code = value.isValid() ? QStringLiteral("change") : QStringLiteral("delete");
    for (FakeSharedObject* party : alive(_parties.value(object))) {
        // A party may leave and join again while this is queued. With 1 captured and 2 at
        // delivery, the notification belongs to the earlier join and is dropped, as the new join
        // gets its own snapshot.
        const int generation = party->joinGeneration();
        if (party == writer) {
            // A deletion is reported to the writer as "delete", like to the others; only a stored
            // value gives "success".
            const QString own = value.isValid() ? QStringLiteral("success") : code;
            deliver(party, [party, generation, key, own, writersOld] {
                if (party->joinGeneration() == generation)
                    party->receiveOwnSuccess(key, own, writersOld);
            });
        } else {
            deliver(party, [party, generation, key, value, code] {
                if (party->joinGeneration() == generation)
                    party->receiveChange(key, value, code);
            });
        }
    }
}

QVariantList FakeMediaServer::writesTo(const QString& object, const QString& key) const
{
    QVariantList values;
    for (const Write& w : _writes) {
        if (w.object == object && w.key == key)
            values.append(w.value);
    }
    return values;
}

int FakeMediaServer::joinedCount(const QString& object) const
{
    return static_cast<int>(alive(_parties.value(object)).size());
}

void FakeMediaServer::join(FakeSharedObject* party)
{
    ++_uses[party->name()];
    _parties[party->name()].append(party);
    party->setParty(true);
    // Read after setParty(true), which raises it; an earlier reading would never match and the
    // snapshot would be dropped.
    const int generation = party->joinGeneration();
    // Copied now, not at delivery: changes by others after the join are queued as notifications of
    // their own.
    const QVariantMap snapshot = _objects.value(party->name());
    deliver(party, [party, generation, snapshot] {
        if (party->joinGeneration() == generation)
            party->receiveSnapshot(snapshot);
    });
}

void FakeMediaServer::leave(FakeSharedObject* party)
{
    auto it = _parties.find(party->name());
    if (it != _parties.end())
        it->removeAll(QPointer<FakeSharedObject>(party));
    party->setParty(false);
}

void FakeMediaServer::publishLive(const QString& name)
{
    _fieldPublished.insert(name);
    notifyPlayers(name, QStringLiteral("NetStream.Play.PublishNotify"));
}

void FakeMediaServer::unpublishLive(const QString& name)
{
    if (_fieldPublished.remove(name))
        notifyPlayers(name, QStringLiteral("NetStream.Play.UnpublishNotify"));
}

bool FakeMediaServer::isPublished(const QString& name) const
{
    return _fieldPublished.contains(name) || _clientPublished.value(name);
}

QStringList FakeMediaServer::publishedByClients() const
{
    QStringList names;
    for (const QString& name : _clientPublishOrder) {
        if (_clientPublished.value(name))
            names.append(name);
    }
    return names;
}

int FakeMediaServer::playerCount(const QString& name) const
{
    return static_cast<int>(alive(_players.value(name)).size());
}

int FakeMediaServer::streamsOn(const FakeNetConnection* connection) const
{
    return int(std::count_if(_streams.begin(), _streams.end(), [connection](const auto& stream) {
        return stream && stream->connection() == connection &&
               (stream->isPlaying() || stream->isPublishing());
    }));
}

// With a bound of 2 and two busy streams, 2 < 2 is false and a third is refused. A stream that
// starts anew has stopped itself first, so its old use does not count.
bool FakeMediaServer::hasRoomOn(const FakeNetConnection* connection) const
{
    return _maxStreamsPerConnection <= 0 || streamsOn(connection) < _maxStreamsPerConnection;
}

bool FakeMediaServer::startPublishing(FakeNetStream* stream, const QString& name)
{
    if (_refusedNames.contains(name) || isPublished(name))
        return false;
    _clientPublished.insert(name, stream);
    ++_publishes[name];
    _clientPublishOrder.removeAll(name);
    _clientPublishOrder.append(name);
    notifyPlayers(name, QStringLiteral("NetStream.Play.PublishNotify"));
    return true;
}

void FakeMediaServer::stopPublishing(FakeNetStream* stream)
{
    for (auto it = _clientPublished.begin(); it != _clientPublished.end(); ++it) {
        if (it.value() == stream) {
            // Copied because erase invalidates the iterator. The search can end here, as a stream
            // stops its previous publishing before it starts another and so holds one name at
            // most.
            const QString name = it.key();
            _clientPublished.erase(it);
            _clientPublishOrder.removeAll(name);
            notifyPlayers(name, QStringLiteral("NetStream.Play.UnpublishNotify"));
            return;
        }
    }
}

// The name need not be published yet: the player stays listed and hears PublishNotify once it is.
// Plays that FakeNetStream::play turns down do not get here and are not counted.
void FakeMediaServer::startPlaying(FakeNetStream* stream, const QString& name)
{
    ++_plays[name];
    _players[name].append(stream);
}

void FakeMediaServer::stopPlaying(FakeNetStream* stream)
{
    for (auto& list : _players)
        list.removeAll(QPointer<FakeNetStream>(stream));
}

void FakeMediaServer::notifyPlayers(const QString& name, const QString& code)
{
    for (FakeNetStream* player : alive(_players.value(name)))
        player->emitStatus(code);
}

void FakeMediaServer::closeConnections(const QString& code)
{
    for (FakeNetConnection* connection : alive(_connections)) {
        if (connection->isConnected())
            connection->drop(code);
    }
}

// Shared objects and field streams vanish without a notification of their own. The write log, the
// counters and the refused names are kept.
void FakeMediaServer::restart()
{
    closeConnections();
    _objects.clear();
    _fieldPublished.clear();
}

void FakeMediaServer::connectionDropped(FakeNetConnection* connection)
{
    // Streams stop in the order they were registered, so a publisher stopping here still notifies
    // players on the same connection that come later in the list.
    for (FakeNetStream* stream : alive(_streams)) {
        if (stream->connection() == connection)
            stream->stopByServer();
    }
    for (FakeSharedObject* object : alive(_sharedObjects)) {
        if (object->connection() == connection && object->isParty()) {
            leave(object);
            object->dropped();
        }
    }
}

void FakeMediaServer::registerConnection(FakeNetConnection* connection)
{
    _connections.append(connection);
}

void FakeMediaServer::registerStream(FakeNetStream* stream)
{
    _streams.append(stream);
}

void FakeMediaServer::registerSharedObject(FakeSharedObject* object)
{
    _sharedObjects.append(object);
}

QList<FakeNetConnection*> FakeMediaServer::connections() const
{
    return alive(_connections);
}

QList<FakeNetStream*> FakeMediaServer::streams() const
{
    return alive(_streams);
}

QList<FakeSharedObject*> FakeMediaServer::sharedObjects() const
{
    return alive(_sharedObjects);
}
