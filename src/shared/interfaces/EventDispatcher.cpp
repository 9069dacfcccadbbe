/*
 * Keeps the listeners of each event type in the order they were added and calls them with an
 * event. A registration is one shared entry, held by its type's list and, during a dispatch, by
 * the running snapshot as well. Removal by handle, by context, by type or through the context's
 * destruction ends in erase(), which marks the entry and takes it from the list, so a dispatch
 * under way sees the mark. Nothing here locks, so one dispatcher belongs to one thread.
 */
#include "EventDispatcher.h"

#include "Event.h"

#include <QObject>
#include <QPointer>

#include <algorithm>

struct EventDispatcher::Entry
{
    QString type;
    ListenerHandle handle = 0;
    EventListener listener;
    // Tells an entry added without a context from one whose context is gone: the QPointer is null
    // in both, but only the second must be skipped.
    bool hasContext = false;
    QPointer<const QObject> context;
    QMetaObject::Connection contextConnection;
    bool removed = false;
};

EventDispatcher::EventDispatcher() = default;

// Marks every entry removed, so a dispatch under way skips the rest.
EventDispatcher::~EventDispatcher()
{
    // Virtual calls in a destructor stop at this class, so erase() reaches the empty
    // listenerRemoved() here and not the override of a subclass that is already gone.
    removeEventListeners();
}

ListenerHandle EventDispatcher::addEventListener(const QString& type, EventListener listener)
{
    return add(type, nullptr, std::move(listener));
}

ListenerHandle EventDispatcher::addEventListener(const QString& type, const QObject* context,
                                                 EventListener listener)
{
    return add(type, context, std::move(listener));
}

ListenerHandle EventDispatcher::add(const QString& type, const QObject* context,
                                    EventListener listener)
{
    auto entry = std::make_shared<Entry>();
    entry->type = type;
    // Counted over all types and starting at 1, so 0 is never a listener's handle.
    entry->handle = _nextHandle++;
    entry->listener = std::move(listener);
    if (context) {
        entry->hasContext = true;
        entry->context = context;
        // The lambda must not keep the entry alive; a lock that fails means the entry is already
        // gone.
        std::weak_ptr<Entry> weak = entry;
        // Dropped by erase(), which the dispatcher's destructor runs for every entry.
        entry->contextConnection =
            QObject::connect(context, &QObject::destroyed, context, [this, weak] {
                if (auto strong = weak.lock())
                    erase(strong);
            });
    }
    _listeners[type].push_back(entry);
    return entry->handle;
}

void EventDispatcher::removeEventListener(const QString& type, ListenerHandle handle)
{
    auto it = _listeners.find(type);
    if (it == _listeners.end())
        return;
    for (const auto& entry : *it) {
        if (entry->handle == handle) {
            erase(entry);
            return;
        }
    }
}

void EventDispatcher::removeEventListenersOf(const QObject* context)
{
    if (!context)
        return;
    // Gathered first, since erase() changes the lists and may drop a whole type from the hash,
    // which would invalidate the iterators.
    std::vector<std::shared_ptr<Entry>> doomed;
    for (auto it = _listeners.cbegin(); it != _listeners.cend(); ++it) {
        for (const auto& entry : *it) {
            if (entry->hasContext && entry->context == context)
                doomed.push_back(entry);
        }
    }
    for (const auto& entry : doomed)
        erase(entry);
}

bool EventDispatcher::hasEventListener(const QString& type) const
{
    auto it = _listeners.constFind(type);
    if (it == _listeners.constEnd())
        return false;
    return std::any_of(it->begin(), it->end(), [](const auto& e) { return !e->removed; });
}

void EventDispatcher::removeEventListeners(const QString& type)
{
    std::vector<std::shared_ptr<Entry>> doomed;
    for (auto it = _listeners.cbegin(); it != _listeners.cend(); ++it) {
        if (type.isEmpty() || it.key() == type)
            doomed.insert(doomed.end(), it->begin(), it->end());
    }
    for (const auto& entry : doomed)
        erase(entry);
}

void EventDispatcher::erase(const std::shared_ptr<Entry>& entry)
{
    if (entry->removed)
        return;
    entry->removed = true;
    QObject::disconnect(entry->contextConnection);
    const QString type = entry->type; // entry may be the list's own, erased below
    auto it = _listeners.find(type);
    if (it == _listeners.end())
        return;
    auto& list = *it;
    list.erase(std::remove(list.begin(), list.end(), entry), list.end());
    if (list.empty())
        _listeners.erase(it);
    // Comes last, so an override that asks hasEventListener() already sees the type without this
    // listener.
    listenerRemoved(type);
}

void EventDispatcher::dispatchEvent(const Event& event)
{
    auto it = _listeners.constFind(event.type());
    if (it == _listeners.constEnd())
        return;
    // A snapshot that owns its entries: listeners added while dispatching wait for the next
    // event, listeners removed while dispatching are skipped, and past this point nothing
    // of this dispatcher is touched, which a listener may have destroyed.
    const std::vector<std::shared_ptr<Entry>> snapshot = *it;
    event.setTarget(this);
    for (const auto& entry : snapshot) {
        if (entry->removed || (entry->hasContext && !entry->context))
            continue;
        EventListener listener = entry->listener; // survives its own removal
        listener(event);
    }
}
