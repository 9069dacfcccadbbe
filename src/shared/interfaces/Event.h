#pragma once

#include <QString>
#include <QVariant>

#include <memory>

class IEventDispatcher;

// An asynchronous report with a text type, raised on the object that did the work.
class Event
{
public:
    explicit Event(QString type, bool bubbles = false, QVariant data = {});
    virtual ~Event() = default;

    const QString& type() const { return _type; }
    bool bubbles() const { return _bubbles; }
    const QVariant& data() const { return _data; }
    void setData(const QVariant& data) { _data = data; }

    // The source that is dispatching the event; set by EventDispatcher.
    IEventDispatcher* target() const { return _target; }
    void setTarget(IEventDispatcher* target) const { _target = target; }

    // A copy that keeps every field, of the most derived type.
    virtual std::unique_ptr<Event> clone() const;

    template <typename T> const T* as() const { return dynamic_cast<const T*>(this); }

protected:
    Event(const Event&) = default;
    Event& operator=(const Event&) = default;

private:
    QString _type;
    bool _bubbles = false;
    QVariant _data;
    mutable IEventDispatcher* _target = nullptr;
};
