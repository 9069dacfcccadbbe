#pragma once

#include <QList>
#include <QObject>
#include <QVariant>

class INetConnection;

// One property change of a sync notification.
struct SharedObjectChange
{
    QString name;
    QString code; // "change", "success", "reject", "clear", "delete"
    QVariant oldValue;
    bool operator==(const SharedObjectChange&) const = default;
};

// A remote, non-persistent shared object joined on a connection. Values are plain:
// texts, numbers, booleans, lists and maps; an invalid QVariant is "none".
class IRemoteSharedObject : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~IRemoteSharedObject() override = default;

    virtual QString name() const = 0;
    // Joins on the connection; joined again by itself after the connection reconnects.
    virtual void connect(INetConnection* connection) = 0;
    virtual bool isConnected() const = 0;
    virtual QVariantMap data() const = 0;
    // One property, none when absent: read per user or per notification without copying the
    // whole object.
    virtual QVariant value(const QString& name) const = 0;
    // None deletes the property.
    virtual void setProperty(const QString& name, const QVariant& value) = 0;
    // Own writes that the server has not confirmed yet (or that wait for the join).
    virtual bool hasUnconfirmedWrites() const = 0;
    // Whether a write of ours to this property still waits for the server.
    virtual bool hasUnconfirmedWrite(const QString& name) const = 0;
    virtual void close() = 0;

signals:
    void sync(const QList<SharedObjectChange>& changes);
};
