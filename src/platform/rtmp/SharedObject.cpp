#include "SharedObject.h"

#include "NetConnection.h"
#include "RtmpLog.h"
#include "SharedObjectMessage.h"

#include <QSet>

namespace {

QVariant plain(const AmfValue& value)
{
    return value.isUndefined() ? QVariant() : value.toVariant();
}

bool isNone(const AmfValue& value)
{
    return value.isNull() || value.isUndefined();
}

// The server's view of "unchanged": numbers by value, whatever their encoding. A write it
// takes as unchanged gets no answer.
bool sameValue(const AmfValue& a, const AmfValue& b)
{
    if (a.isNumber() && b.isNumber())
        return a.asNumber() == b.asNumber();
    return a == b;
}

} // namespace

SharedObject::SharedObject(const QString& name, const QString& uri, bool persistent,
                           QObject* parent)
    : IRemoteSharedObject(parent), _name(name), _uri(uri), _persistent(persistent)
{
}

SharedObject::~SharedObject()
{
    close();
}

void SharedObject::connect(INetConnection* connection)
{
    auto* net = qobject_cast<NetConnection*>(connection);
    if (!net) {
        qCWarning(lcRtmp) << "shared object" << _name << "needs a NetConnection";
        return;
    }
    if (net == _connection) {
        if (!_useSent && net->isConnected())
            join();
        return;
    }
    leave();
    _connection = net;
    QObject::connect(net, &NetConnection::sessionStarted, this, &SharedObject::join);
    QObject::connect(net, &NetConnection::sessionEnded, this, &SharedObject::onSessionEnded);
    QObject::connect(net, &NetConnection::sharedObjectMessage, this, &SharedObject::onMessage);
    if (net->isConnected())
        join();
}

void SharedObject::join()
{
    if (!_connection || !_connection->isConnected() || _useSent)
        return;
    _useSent = true;
    _hadSession = true;
    _joined = false;
    _clearedSinceUse = false;
    _version = 0;
    QList<SharedObjectEvent> events{SharedObjectEvent::use()};
    for (const auto& [key, value] : std::exchange(_waiting, {})) {
        events << (isNone(value) ? SharedObjectEvent::requestRemove(key)
                                 : SharedObjectEvent::requestChange(key, value));
        _unconfirmed.append({key, value, _data.value(key), true});
    }
    transmit(events);
}

void SharedObject::forgetWritesTheJoinAnswered()
{
    // The server answers no write that changes nothing. Whether a write sent before the join's
    // first sync does is known only from the join's data: one that deletes an absent property or
    // sets the value already held gets no answer, and waiting for it would never end. The
    // server takes them in order, so each is weighed against the one before it.
    QMap<QString, AmfValue> held = _data;
    for (auto it = _unconfirmed.begin(); it != _unconfirmed.end();) {
        if (!it->beforeJoin) {
            ++it;
            continue;
        }
        const bool unchanged =
            isNone(it->value) ? !held.contains(it->key) : sameValue(held.value(it->key), it->value);
        if (isNone(it->value))
            held.remove(it->key);
        else
            held.insert(it->key, it->value);
        if (unchanged) {
            it = _unconfirmed.erase(it);
        } else {
            it->beforeJoin = false;
            ++it;
        }
    }
}

bool SharedObject::hasUnconfirmedWrites() const
{
    return !_waiting.isEmpty() ||
           std::any_of(_unconfirmed.begin(), _unconfirmed.end(),
                       [](const Unconfirmed& write) { return !write.unanswerable; });
}

bool SharedObject::hasUnconfirmedWrite(const QString& name) const
{
    return std::any_of(_waiting.begin(), _waiting.end(),
                       [&name](const auto& entry) { return entry.first == name; }) ||
           std::any_of(_unconfirmed.begin(), _unconfirmed.end(),
                       [&name](const Unconfirmed& w) { return w.key == name && !w.unanswerable; });
}

qsizetype SharedObject::answeredWrite(const QString& key) const
{
    qsizetype first = -1;
    for (qsizetype i = 0; i < _unconfirmed.size(); ++i) {
        if (_unconfirmed.at(i).key != key)
            continue;
        if (!_unconfirmed.at(i).unanswerable)
            return i;
        if (first < 0)
            first = i;
    }
    return first;
}

SharedObject::Unconfirmed SharedObject::confirmUpTo(qsizetype index)
{
    const Unconfirmed answered = _unconfirmed.at(index);
    _unconfirmed.remove(0, index + 1);
    return answered;
}

void SharedObject::onOtherPartysWrite(const QString& key, const AmfValue& value)
{
    // Only the first of our writes to the property can meet this value at the server: the
    // later ones meet ours.
    bool first = true;
    for (Unconfirmed& write : _unconfirmed) {
        if (write.key != key)
            continue;
        write.unanswerable =
            first && (isNone(value) ? isNone(write.value) : sameValue(write.value, value));
        first = false;
    }
}

void SharedObject::onSessionEnded()
{
    _useSent = false;
    _joined = false;
    _unconfirmed.clear();
}

void SharedObject::leave()
{
    if (!_connection)
        return;
    if (_useSent)
        transmit({SharedObjectEvent::release()});
    _connection->disconnect(this);
    _connection = nullptr;
    _useSent = false;
    _hadSession = false;
    _joined = false;
}

void SharedObject::close()
{
    leave();
    _data.clear();
    _waiting.clear();
    _unconfirmed.clear();
}

QVariantMap SharedObject::data() const
{
    QVariantMap map;
    for (auto it = _data.begin(); it != _data.end(); ++it)
        map.insert(it.key(), plain(it.value()));
    return map;
}

QVariant SharedObject::value(const QString& name) const
{
    const auto found = _data.constFind(name);
    return found == _data.cend() ? QVariant() : plain(*found);
}

void SharedObject::setProperty(const QString& name, const QVariant& value)
{
    write(name, AmfValue::fromVariant(value));
}

void SharedObject::write(const QString& name, const AmfValue& value)
{
    const bool none = isNone(value);
    // Once joined we know the server's value, and writing it again would notify nobody nor be
    // answered.
    if (_joined && serverWillHold(name, value)) {
        if (none)
            _data.remove(name);
        else
            _data.insert(name, value);
        return;
    }
    if (!_useSent && _hadSession) {
        // Written while the connection was down, from a copy the server may since have
        // changed: replayed into the next session it could undo what others wrote meanwhile.
        qCDebug(lcRtmp) << "shared object" << _name
                        << "drops a write made while disconnected:" << name;
        return;
    }
    const AmfValue old = _data.value(name);
    if (none)
        _data.remove(name);
    else
        _data.insert(name, value);
    if (!_useSent) {
        _waiting.removeIf([&name](const auto& entry) { return entry.first == name; });
        _waiting.append({name, value});
        return;
    }
    _unconfirmed.append({name, value, old, !_joined});
    if (_unconfirmed.size() > MAX_UNCONFIRMED) {
        if (!std::exchange(_toldUnanswered, true))
            qCWarning(lcRtmp) << "shared object" << _name << "has" << MAX_UNCONFIRMED
                              << "writes unanswered; the oldest are no longer waited for";
        _unconfirmed.removeFirst();
    }
    transmit({none ? SharedObjectEvent::requestRemove(name)
                   : SharedObjectEvent::requestChange(name, value)});
}

bool SharedObject::serverWillHold(const QString& name, const AmfValue& value) const
{
    // Our writes still on their way reach the server after every change we have heard of, so
    // the last of them is what it will hold, whatever our copy shows meanwhile.
    const Unconfirmed* last = nullptr;
    for (const Unconfirmed& write : _unconfirmed) {
        if (write.key == name)
            last = &write;
    }
    if (last)
        return isNone(value) ? isNone(last->value) : sameValue(last->value, value);
    return isNone(value) ? !_data.contains(name) : sameValue(_data.value(name), value);
}

void SharedObject::send(const QString& handler, const QVariantList& args)
{
    if (!_useSent)
        return;
    SharedObjectEvent event;
    event.type = SharedObjectEvent::SendMessage;
    event.key = handler;
    for (const QVariant& arg : args)
        event.arguments << AmfValue::fromVariant(arg);
    transmit({event});
}

void SharedObject::transmit(const QList<SharedObjectEvent>& events)
{
    if (!_connection)
        return;
    SharedObjectMessage message;
    message.name = _name;
    message.version = _version;
    message.persistent = _persistent;
    message.events = events;
    _connection->sendMessage(message.toMessage(_connection->usesAmf3()),
                             NetConnection::COMMAND_CHUNK_STREAM);
}

void SharedObject::onMessage(const SharedObjectMessage& message)
{
    if (message.name != _name || !_useSent)
        return;
    _version = message.version;
    // A Clear in the same message as Use Success says "clear" by itself.
    _clearFollows =
        std::any_of(message.events.begin(), message.events.end(),
                    [](const SharedObjectEvent& e) { return e.type == SharedObjectEvent::Clear; });
    QList<SharedObjectChange> changes;
    for (const SharedObjectEvent& event : message.events)
        apply(event, changes);
    if (_joined && std::any_of(_unconfirmed.begin(), _unconfirmed.end(),
                               [](const Unconfirmed& write) { return write.beforeJoin; }))
        forgetWritesTheJoinAnswered();
    if (!changes.isEmpty())
        emit sync(changes);
}

void SharedObject::apply(const SharedObjectEvent& event, QList<SharedObjectChange>& changes)
{
    switch (event.type) {
    case SharedObjectEvent::UseSuccess:
        _joined = true;
        // Servers send Clear with or after Use Success, or not at all; the first sync after
        // joining always says "clear", and the properties follow.
        if (!_clearedSinceUse && !_clearFollows) {
            _clearedSinceUse = true;
            _data.clear();
            changes << SharedObjectChange{{}, QStringLiteral("clear"), {}};
        }
        break;
    case SharedObjectEvent::Clear:
        _clearedSinceUse = true;
        _data.clear();
        changes << SharedObjectChange{{}, QStringLiteral("clear"), {}};
        break;
    case SharedObjectEvent::Change: {
        const AmfValue old = _data.value(event.key);
        if (isNone(event.value))
            _data.remove(event.key);
        else
            _data.insert(event.key, event.value);
        onOtherPartysWrite(event.key, event.value);
        changes << SharedObjectChange{event.key, QStringLiteral("change"), plain(old)};
        break;
    }
    case SharedObjectEvent::Success: {
        const qsizetype index = answeredWrite(event.key);
        AmfValue old;
        if (index >= 0) {
            const Unconfirmed answered = confirmUpTo(index);
            old = answered.oldValue;
            // Our copy shows our last write; a Clear of the join may have dropped it.
            AmfValue shown = answered.value;
            for (const Unconfirmed& later : std::as_const(_unconfirmed)) {
                if (later.key == event.key)
                    shown = later.value;
            }
            if (isNone(shown))
                _data.remove(event.key);
            else
                _data.insert(event.key, shown);
        }
        changes << SharedObjectChange{event.key, QStringLiteral("success"), plain(old)};
        break;
    }
    case SharedObjectEvent::Remove: {
        const qsizetype index = answeredWrite(event.key);
        if (index >= 0 && isNone(_unconfirmed.at(index).value)) {
            // Our own deletion, told to us as to every other party.
            const AmfValue old = confirmUpTo(index).oldValue;
            _data.remove(event.key);
            changes << SharedObjectChange{event.key, QStringLiteral("delete"), plain(old)};
            break;
        }
        onOtherPartysWrite(event.key, AmfValue());
        if (!_data.contains(event.key))
            break;
        changes << SharedObjectChange{event.key, QStringLiteral("delete"),
                                      plain(_data.take(event.key))};
        break;
    }
    case SharedObjectEvent::Status:
        qCInfo(lcRtmp) << "shared object" << _name << "status" << event.key << event.level;
        if (event.level == QLatin1String("error")) {
            // The server refused our writes: put the old values back.
            // The first write of each property holds the value before all of ours.
            QSet<QString> undone;
            for (const Unconfirmed& write : std::exchange(_unconfirmed, {})) {
                if (undone.contains(write.key))
                    continue;
                undone.insert(write.key);
                const AmfValue mine = _data.value(write.key);
                if (isNone(write.oldValue))
                    _data.remove(write.key);
                else
                    _data.insert(write.key, write.oldValue);
                changes << SharedObjectChange{write.key, QStringLiteral("reject"), plain(mine)};
            }
        }
        break;
    case SharedObjectEvent::SendMessage: {
        QVariantList args;
        for (const AmfValue& a : event.arguments)
            args << a.toVariant();
        emit messageReceived(event.key, args);
        break;
    }
    default:
        qCDebug(lcRtmp) << "shared object" << _name << "ignores event" << event.type;
        break;
    }
}
