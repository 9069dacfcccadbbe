/*
 * Keeps named sets of properties shared by several parties and tells the joined ones what changed.
 * Membership is stored twice, as the party list of an object and as the object list in _joinedBy,
 * so joining and leaving must update both. A party has to call use() before its writes and
 * messages count. Writes from parties and from the application meet in applyChanges(), which
 * updates the properties, raises the version and hands each party one batch of events through
 * deliver(). An object stays when its last party leaves.
 */
#include "SharedObjectRegistry.h"

#include "ISharedObjectParty.h"

bool SharedObjectRegistry::use(ISharedObjectParty* party, const QString& object)
{
    const bool known = _objects.contains(object);
    QStringList& joined = _joinedBy[party];
    // A full registry refuses new names only, and a party at its own limit may still repeat use()
    // on an object it has joined.
    if ((!known && _objects.size() >= _limits.maxObjects) ||
        (!joined.contains(object) && joined.size() >= _limits.maxObjectsPerParty)) {
        // The lookup above made an entry even for a party that has joined nothing; it is dropped
        // so that a refusal leaves no empty entry behind.
        if (joined.isEmpty())
            _joinedBy.remove(party);
        SharedObjectMessage refusal{object, 0, false, {}};
        refusal.events << SharedObjectEvent::status(
            QStringLiteral("SharedObject.ObjectCreationFailed"), QStringLiteral("error"));
        party->deliverSharedObjectMessage(refusal);
        return false;
    }
    Object& target = _objects[object];
    // A repeated use() adds no second entry, which would double later deliveries, but the party is
    // sent the full sync again.
    if (!target.parties.contains(party)) {
        target.parties << party;
        joined << object;
    }
    // The first sync names every property that exists.
    QList<SharedObjectEvent> events{SharedObjectEvent::useSuccess(), SharedObjectEvent::clear()};
    for (auto it = target.properties.cbegin(); it != target.properties.cend(); ++it)
        events << SharedObjectEvent::change(it.key(), it.value());
    deliver(target, object, party, events);
    return true;
}

void SharedObjectRegistry::release(ISharedObjectParty* party, const QString& object)
{
    auto it = _objects.find(object);
    if (it == _objects.end())
        return;
    it->parties.removeAll(party);
    auto joined = _joinedBy.find(party);
    if (joined != _joinedBy.end()) {
        joined->removeAll(object);
        if (joined->isEmpty())
            _joinedBy.erase(joined);
    }
}

void SharedObjectRegistry::leaveAll(ISharedObjectParty* party)
{
    const QStringList joined = _joinedBy.take(party);
    for (const QString& object : joined) {
        auto it = _objects.find(object);
        if (it != _objects.end())
            it->parties.removeAll(party);
    }
}

void SharedObjectRegistry::requestChange(ISharedObjectParty* party, const QString& object,
                                         const QList<std::pair<QString, SharedValue>>& changes)
{
    auto it = _objects.find(object);
    if (it == _objects.end() || !it->parties.contains(party))
        return;
    applyChanges(party, object, changes);
}

void SharedObjectRegistry::serverChange(const QString& object,
                                        const QList<std::pair<QString, SharedValue>>& changes)
{
    // applyChanges() creates a missing object through operator[], so an unknown name has to stop
    // here.
    if (_objects.contains(object))
        applyChanges(nullptr, object, changes);
}

// Builds two event lists in step, one for the writer and one for the rest. If "a" is new and "b"
// exists, the batch a = 1, b = none gives the writer Success a and Remove b, and the others Change
// a and Remove b. With a null party nobody matches the writer, so all get the second list.
void SharedObjectRegistry::applyChanges(ISharedObjectParty* party, const QString& object,
                                        const QList<std::pair<QString, SharedValue>>& changes)
{
    Object& target = _objects[object];

    QList<SharedObjectEvent> forWriter;
    QList<SharedObjectEvent> forOthers;
    for (const auto& [key, value] : changes) {
        auto current = target.properties.find(key);
        if (isNoneValue(value)) {
            if (current == target.properties.end())
                continue;
            target.properties.erase(current);
            // A deletion is told to everybody alike, the writer included.
            forWriter << SharedObjectEvent::remove(key);
            forOthers << SharedObjectEvent::remove(key);
            continue;
        }
        if (current != target.properties.end()) {
            if (isSameValue(*current, value))
                continue;
            *current = value;
        } else {
            // A full object still accepts new values for the keys it has. A new key is skipped
            // without any event, though a deletion earlier in the same batch can make room for it.
            if (target.properties.size() >= _limits.maxPropertiesPerObject)
                continue;
            target.properties.insert(key, value);
        }
        forWriter << SharedObjectEvent::success(key);
        forOthers << SharedObjectEvent::change(key, value);
    }
    if (forWriter.isEmpty())
        return;

    // The version rises once per batch, not per key, and before delivery so that the messages
    // carry the new number.
    ++target.version;
    const QList<ISharedObjectParty*> parties = target.parties;
    for (ISharedObjectParty* other : parties) {
        // A delivery may not remove parties, but stay safe if one ever does.
        auto still = _objects.constFind(object);
        if (still == _objects.cend() || !still->parties.contains(other))
            continue;
        deliver(*still, object, other, other == party ? forWriter : forOthers);
    }
}

void SharedObjectRegistry::requestRemove(ISharedObjectParty* party, const QString& object,
                                         const QString& key)
{
    // Relies on a default-built value counting as none, so the membership check and the silence
    // about missing keys are those of an ordinary write.
    requestChange(party, object, {{key, SharedValue{}}});
}

void SharedObjectRegistry::sendMessage(ISharedObjectParty* party, const QString& object,
                                       const QString& handler, const QList<SharedValue>& args)
{
    auto it = _objects.constFind(object);
    if (it == _objects.cend() || !it->parties.contains(party))
        return;
    SharedObjectEvent message{SharedObjectEvent::SendMessage, handler, {}, {}, args};
    const QList<SharedObjectEvent> events{message};
    const QList<ISharedObjectParty*> parties = it->parties;
    for (ISharedObjectParty* other : parties) {
        auto still = _objects.constFind(object);
        if (still != _objects.cend() && still->parties.contains(other))
            deliver(*still, object, other, events);
    }
}

QStringList SharedObjectRegistry::objectNames() const
{
    QStringList names = _objects.keys();
    names.sort();
    return names;
}

QMap<QString, SharedValue> SharedObjectRegistry::properties(const QString& object) const
{
    return _objects.value(object).properties;
}

quint32 SharedObjectRegistry::version(const QString& object) const
{
    auto it = _objects.constFind(object);
    // An unknown object gives 0, which no existing object starts with: a new one begins at 1.
    return it == _objects.cend() ? 0 : it->version;
}

QList<ISharedObjectParty*> SharedObjectRegistry::parties(const QString& object) const
{
    return _objects.value(object).parties;
}

bool SharedObjectRegistry::isJoined(ISharedObjectParty* party, const QString& object) const
{
    return _joinedBy.value(party).contains(object);
}

void SharedObjectRegistry::deliver(const Object& object, const QString& name,
                                   ISharedObjectParty* party,
                                   const QList<SharedObjectEvent>& events)
{
    party->deliverSharedObjectMessage(SharedObjectMessage{name, object.version, false, events});
}
