/*
 * Keeps a local copy of one shared object's properties and reports changes to it through sync.
 * connect joins the server now or when the connection's session starts, and the server then sends
 * a snapshot followed by single changes. Own writes go to the server, which applies them to this
 * copy at once through applyOwnWrite and confirms them later. _party means the server lists this
 * object, while _joined waits for the snapshot.
 */
#include "FakeSharedObject.h"

#include "FakeMediaServer.h"
#include "FakeNetConnection.h"

FakeSharedObject::FakeSharedObject(FakeMediaServer& server, QString name, QString uri,
                                   bool persistent)
    : _server(server), _name(std::move(name)), _uri(std::move(uri)), _persistent(persistent)
{
    _server.registerSharedObject(this);
}

FakeSharedObject::~FakeSharedObject()
{
    if (_party)
        _server.leave(this);
}

void FakeSharedObject::connect(INetConnection* connection)
{
    ++_connectCount;
    _closed = false;
    auto* fake = qobject_cast<FakeNetConnection*>(connection);
    Q_ASSERT_X(fake, "FakeSharedObject::connect", "joins only on a FakeNetConnection");
    // A listener is added once per connection in use. Going from A to B and back to A adds a
    // second one on A, but the first to run joins and the _party check stops the other.
    if (_connection != fake) {
        _connection = fake;
        _sessionListening = false;
    }
    if (!_sessionListening) {
        _sessionListening = true;
        // Joined again by itself when the connection comes back, as the real one is.
        fake->addSessionListener(this, [this, fake] {
            if (!_closed && _connection == fake && !_party)
                joinNow();
        });
    }
    // Joined already on this session: nothing to ask, as the real object.
    if (fake->isConnected() && !_party)
        joinNow();
}

// Leaving first keeps the object from being listed twice, which would double its notifications.
void FakeSharedObject::joinNow()
{
    if (_party)
        _server.leave(this);
    _server.join(this);
}

void FakeSharedObject::setProperty(const QString& name, const QVariant& value)
{
    if (!_party) {
        // Lost its session: dropped, as the real object does. Not joined yet: only our own
        // copy changes, as nothing reaches the server.
        if (_joinGeneration == 0)
            applyOwnWrite(name, value, false);
        return;
    }
    _server.write(this, _name, name, value);
}

void FakeSharedObject::close()
{
    _closed = true;
    if (_party)
        _server.leave(this);
    _joined = false;
}

// Only joining raises the generation. After a plain leave, queued notifications still match it and
// are held back by the _party checks in the receive methods.
void FakeSharedObject::setParty(bool party)
{
    _party = party;
    if (party)
        ++_joinGeneration;
    else
        _joined = false;
    // A success queued for an earlier join is never delivered.
    _unconfirmed.clear();
}

void FakeSharedObject::receiveSnapshot(const QVariantMap& snapshot)
{
    if (!_party)
        return;
    _joined = true;
    // Kept for the old values in the report. With {a: 1, b: 2} here and a snapshot of {a: 3}, sync
    // gets "clear" and then a change of a with old value 1; b is covered by "clear" alone.
    const QVariantMap old = _data;
    _data = snapshot;
    QList<SharedObjectChange> changes;
    changes.append({QString(), QStringLiteral("clear"), QVariant()});
    for (auto it = snapshot.cbegin(); it != snapshot.cend(); ++it)
        changes.append({it.key(), QStringLiteral("change"), old.value(it.key())});
    emit sync(changes);
}

void FakeSharedObject::receiveChange(const QString& key, const QVariant& value, const QString& code)
{
    if (!_party)
        return;
    QVariant old = _data.value(key);
    if (code == QLatin1String("change")) {
        _data.insert(key, value);
    } else if (code == QLatin1String("delete")) {
        _data.remove(key);
    }
    emit sync({{key, code, old}});
}

QVariant FakeSharedObject::applyOwnWrite(const QString& key, const QVariant& value,
                                         bool confirmFollows)
{
    // Two quick changes of a key count to 2, and each confirmation takes one off. An unchanged
    // write gets no confirmation, so counting it would leave the key unconfirmed.
    if (confirmFollows)
        ++_unconfirmed[key];
    QVariant old = _data.value(key);
    if (value.isValid())
        _data.insert(key, value);
    else
        _data.remove(key);
    return old;
}

// The copy is not touched, as applyOwnWrite has already changed it; oldValue is what that call
// returned.
void FakeSharedObject::receiveOwnSuccess(const QString& key, const QString& code,
                                         const QVariant& oldValue)
{
    const auto found = _unconfirmed.find(key);
    if (found != _unconfirmed.end() && --found.value() <= 0)
        _unconfirmed.erase(found);
    if (_party)
        emit sync({{key, code, oldValue}});
}

// The join generation is kept, so setProperty can tell a lost session, where writes are discarded,
// from an object that has not joined yet.
void FakeSharedObject::dropped()
{
    _unconfirmed.clear();
    _party = false;
    _joined = false;
}
