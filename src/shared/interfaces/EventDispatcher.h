#pragma once

#include "IEventDispatcher.h"

#include <QHash>

#include <memory>
#include <vector>

// The one implementation of IEventDispatcher that every event source uses.
// Dispatch is safe when a listener adds or removes listeners, or destroys the source.
class EventDispatcher : public virtual IEventDispatcher
{
public:
    EventDispatcher();
    ~EventDispatcher() override;
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

    ListenerHandle addEventListener(const QString& type, EventListener listener) override;
    ListenerHandle addEventListener(const QString& type, const QObject* context,
                                    EventListener listener) override;
    void removeEventListener(const QString& type, ListenerHandle handle) override;
    void removeEventListenersOf(const QObject* context) override;
    bool hasEventListener(const QString& type) const override;

    // Removes every listener of a type, or of all types when the type is empty.
    void removeEventListeners(const QString& type = {});

    // Calls the listeners of the event's type in the order they were added. One of them may
    // destroy the source: the others are then skipped, and nothing of the source is touched.
    void dispatchEvent(const Event& event);

protected:
    // After a listener of the type went (removed, or its context destroyed). Not called while
    // the dispatcher itself goes.
    virtual void listenerRemoved(const QString& type) { static_cast<void>(type); }

private:
    struct Entry;
    ListenerHandle add(const QString& type, const QObject* context, EventListener listener);
    void erase(const std::shared_ptr<Entry>& entry);

    QHash<QString, std::vector<std::shared_ptr<Entry>>> _listeners;
    ListenerHandle _nextHandle = 1;
};
