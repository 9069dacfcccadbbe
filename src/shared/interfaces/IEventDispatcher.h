#pragma once

#include <QString>

#include <functional>

class Event;
class QObject;

using EventListener = std::function<void(const Event&)>;
using ListenerHandle = quint64;

// An event source. Inherit it virtually: several interfaces of one object extend it.
class IEventDispatcher
{
public:
    virtual ~IEventDispatcher() = default;

    // Adds a listener for one type and gives the handle that removes it.
    virtual ListenerHandle addEventListener(const QString& type, EventListener listener) = 0;
    // The same, removed by itself when the context object is destroyed.
    virtual ListenerHandle addEventListener(const QString& type, const QObject* context,
                                            EventListener listener) = 0;
    virtual void removeEventListener(const QString& type, ListenerHandle handle) = 0;
    // Removes every listener tied to the context, of every type, as its destruction would:
    // for an object that stops listening before it goes.
    virtual void removeEventListenersOf(const QObject* context) = 0;
    virtual bool hasEventListener(const QString& type) const = 0;
};
