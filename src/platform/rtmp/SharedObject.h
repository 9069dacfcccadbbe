#pragma once

#include "AmfValue.h"
#include "IRemoteSharedObject.h"

#include <QMap>
#include <QPointer>

class NetConnection;
struct SharedObjectEvent;
struct SharedObjectMessage;

// A remote shared object joined on a NetConnection. It joins when the connection is up, and
// again after each reconnect; writes made before the first join wait for it, writes made while
// a lost connection is down are dropped. Writes show in data() at
// once and come back as "success" (or "reject"); other parties' writes come as "change".
class SharedObject final : public IRemoteSharedObject
{
    Q_OBJECT
public:
    SharedObject(const QString& name, const QString& uri, bool persistent,
                 QObject* parent = nullptr);
    ~SharedObject() override;

    QString name() const override { return _name; }
    QString uri() const { return _uri; }
    void connect(INetConnection* connection) override;
    bool isConnected() const override { return _joined; }
    QVariantMap data() const override;
    QVariant value(const QString& name) const override;
    void setProperty(const QString& name, const QVariant& value) override;
    // Writes waited for at most: a server that stops answering must not make the list grow
    // for the rest of the run. The oldest go first.
    static constexpr qsizetype MAX_UNCONFIRMED = 1000;

    bool hasUnconfirmedWrites() const override;
    qsizetype unconfirmedCount() const { return _unconfirmed.size(); }
    bool hasUnconfirmedWrite(const QString& name) const override;
    void close() override;

    // The server's version of the object, as last reported.
    quint32 version() const { return _version; }
    // Broadcasts a message to every party of the object (the sender included).
    void send(const QString& handler, const QVariantList& args);

signals:
    void messageReceived(const QString& handler, const QVariantList& args);

private:
    // Whether the server holds, or will once our writes under way are taken, this value.
    bool serverWillHold(const QString& name, const AmfValue& value) const;

    // One write sent and not answered yet. The server answers each write that changes the
    // property, in the order it takes them, by the property's name only.
    struct Unconfirmed
    {
        QString key;
        AmfValue value; // null: a removal
        AmfValue oldValue;
        bool beforeJoin = false; // went out before the join's first sync
        // Another party set the very value first: the server takes ours as no change and
        // will not answer it, unless yet another write comes between.
        bool unanswerable = false;
    };

    void join();
    void leave();
    void onSessionEnded();
    void onMessage(const SharedObjectMessage& message);
    void apply(const SharedObjectEvent& event, QList<SharedObjectChange>& changes);
    void transmit(const QList<SharedObjectEvent>& events);
    void write(const QString& name, const AmfValue& value);
    void forgetWritesTheJoinAnswered();
    // The write a Success or our own deletion's Remove answers: the first of that property
    // the server can still answer. Null when none waits.
    qsizetype answeredWrite(const QString& key) const;
    // The server took the writes in the order sent: every one before the answered write was
    // taken too, answered or not.
    Unconfirmed confirmUpTo(qsizetype index);
    void onOtherPartysWrite(const QString& key, const AmfValue& value);

    QString _name;
    QString _uri;
    bool _persistent;
    QPointer<NetConnection> _connection;
    bool _useSent = false;
    bool _hadSession = false; // a Use went out on the current connection
    bool _joined = false;
    bool _clearedSinceUse = false;
    bool _clearFollows = false;
    quint32 _version = 0;
    QMap<QString, AmfValue> _data;
    // Writes made while not joined, sent after the next Use.
    QList<std::pair<QString, AmfValue>> _waiting;
    // In the order sent.
    QList<Unconfirmed> _unconfirmed;
    bool _toldUnanswered = false;
};
