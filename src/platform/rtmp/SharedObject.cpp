#include "SharedObject.h"

#include "NetConnection.h"
#include "RtmpLog.h"
#include "SharedObjectMessage.h"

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
        _unconfirmed.insert(key, {value, _data.value(key)});
        _sentBeforeJoin.append(key);
    }
    transmit(events);
}

void SharedObject::forgetWritesTheJoinAnswered()
{
    // The server answers no write that changes nothing. Whether a write sent before the join's
    // first sync does is known only from the join's data: one that deletes an absent property or
    // sets the value already held gets no answer, and waiting for it would never end.
    for (const QString& key : std::exchange(_sentBeforeJoin, {})) {
        const auto found = _unconfirmed.constFind(key);
        if (found == _unconfirmed.cend())
            continue;
        const bool unchanged =
            isNone(found->value) ? !_data.contains(key) : sameValue(_data.value(key), found->value);
        if (unchanged)
            _unconfirmed.erase(found);
    }
}

void SharedObject::onSessionEnded()
{
    _useSent = false;
    _joined = false;
    _unconfirmed.clear();
    _sentBeforeJoin.clear();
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
    _sentBeforeJoin.clear();
}

QVariantMap SharedObject::data() const
{
    QVariantMap map;
    for (auto it = _data.begin(); it != _data.end(); ++it)
        map.insert(it.key(), plain(it.value()));
    return map;
}

void SharedObject::setProperty(const QString& name, const QVariant& value)
{
    write(name, AmfValue::fromVariant(value));
}

void SharedObject::write(const QString& name, const AmfValue& value)
{
    const bool none = isNone(value);
    // Once joined we know the server's value, and writing it again would notify nobody.
    if (_joined && (none ? !_data.contains(name) : sameValue(_data.value(name), value)))
        return;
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
    if (!_unconfirmed.contains(name))
        _unconfirmed.insert(name, {value, old});
    else
        _unconfirmed[name].value = value;
    if (!_joined)
        _sentBeforeJoin.append(name);
    transmit({none ? SharedObjectEvent::requestRemove(name)
                   : SharedObjectEvent::requestChange(name, value)});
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
    if (_joined && !_sentBeforeJoin.isEmpty())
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
        changes << SharedObjectChange{event.key, QStringLiteral("change"), plain(old)};
        break;
    }
    case SharedObjectEvent::Success: {
        const auto found = _unconfirmed.find(event.key);
        AmfValue old;
        if (found != _unconfirmed.end()) {
            old = found->oldValue;
            // A Clear of the join may have dropped our write from the copy.
            if (isNone(found->value))
                _data.remove(event.key);
            else
                _data.insert(event.key, found->value);
            _unconfirmed.erase(found);
        }
        changes << SharedObjectChange{event.key, QStringLiteral("success"), plain(old)};
        break;
    }
    case SharedObjectEvent::Remove: {
        const auto found = _unconfirmed.find(event.key);
        if (found != _unconfirmed.end() && isNone(found->value)) {
            // Our own deletion, told to us as to every other party.
            const AmfValue old = found->oldValue;
            _unconfirmed.erase(found);
            _data.remove(event.key);
            changes << SharedObjectChange{event.key, QStringLiteral("delete"), plain(old)};
            break;
        }
        _unconfirmed.remove(event.key);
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
            for (auto it = _unconfirmed.begin(); it != _unconfirmed.end(); ++it) {
                const AmfValue mine = _data.value(it.key());
                if (isNone(it->oldValue))
                    _data.remove(it.key());
                else
                    _data.insert(it.key(), it->oldValue);
                changes << SharedObjectChange{it.key(), QStringLiteral("reject"), plain(mine)};
            }
            _unconfirmed.clear();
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
