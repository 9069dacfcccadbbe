#pragma once

#include "SharedValue.h"

#include "platform/rtmp/SharedObjectMessage.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <utility>

class ISharedObjectParty;

// The remote shared objects of one application. Objects are not persistent: they live as long
// as the registry (the application) does, whether or not anybody is joined.
// Every change is told to every joined party: the writer gets Success for its own writes, the
// others Change; a deletion (a property set to none) is told to all, the writer included, as
// Remove; a write that changes nothing is told to nobody.
class SharedObjectRegistry
{
public:
    struct Limits
    {
        int maxObjects = 4096;
        int maxPropertiesPerObject = 4096;
        int maxObjectsPerParty = 256;
    };

    SharedObjectRegistry() = default;
    explicit SharedObjectRegistry(Limits limits) : _limits(limits) {}
    SharedObjectRegistry(const SharedObjectRegistry&) = delete;
    SharedObjectRegistry& operator=(const SharedObjectRegistry&) = delete;

    // Joins (creating the object when new); the party is sent the whole object.
    // Gives false when a limit refuses the join; the party is then sent a status.
    bool use(ISharedObjectParty* party, const QString& object);
    void release(ISharedObjectParty* party, const QString& object);
    // Leaves every object the party joined (a client that disconnects).
    void leaveAll(ISharedObjectParty* party);

    // A batch of writes from one party; none values delete. Ignored unless joined.
    void requestChange(ISharedObjectParty* party, const QString& object,
                       const QList<std::pair<QString, SharedValue>>& changes);
    void requestRemove(ISharedObjectParty* party, const QString& object, const QString& key);
    // A write of the application itself: every joined party is told of it as a change.
    // Ignored when the object does not exist.
    void serverChange(const QString& object, const QList<std::pair<QString, SharedValue>>& changes);
    // Broadcast to every joined party, the sender included.
    void sendMessage(ISharedObjectParty* party, const QString& object, const QString& handler,
                     const QList<SharedValue>& args);

    QStringList objectNames() const;
    QMap<QString, SharedValue> properties(const QString& object) const;
    quint32 version(const QString& object) const;
    QList<ISharedObjectParty*> parties(const QString& object) const;
    bool isJoined(ISharedObjectParty* party, const QString& object) const;

private:
    struct Object
    {
        QMap<QString, SharedValue> properties;
        QList<ISharedObjectParty*> parties;
        quint32 version = 1;
    };

    // writer is null for the application's own writes.
    void applyChanges(ISharedObjectParty* writer, const QString& object,
                      const QList<std::pair<QString, SharedValue>>& changes);
    static void deliver(const Object& object, const QString& name, ISharedObjectParty* party,
                        const QList<SharedObjectEvent>& events);

    Limits _limits;
    QHash<QString, Object> _objects;
    QHash<ISharedObjectParty*, QStringList> _joinedBy;
};
