/*
 * Opens one real connection in the constructor and turns its signals into strings and counters
 * that a test can poll while the event loop runs. join and stream build on that connection, keep
 * what they make in maps keyed by name or tag, and hand back raw pointers that stay owned here.
 * Handlers are hooked up before the call that starts the traffic, so early notifications are
 * recorded too.
 */
#pragma once

// A client of the sandbox media server for tests: the real RTMP client classes, with every
// status and shared-object notification written down as text.

#include "platform/rtmp/INetConnection.h"
#include "platform/rtmp/INetStream.h"
#include "platform/rtmp/IRemoteSharedObject.h"
#include "platform/rtmp/NetStream.h"
#include "platform/rtmp/RtmpFactory.h"

#include <QObject>
#include <QStringList>

#include <map>
#include <memory>

// The handlers capture this, so a party has to stay where it was built for as long as they can
// run.
class RtmpTestParty
{
public:
    RtmpTestParty(Clock& clock, const QString& url, bool amf3 = true) : _factory(clock)
    {
        connection = _factory.createConnection();
        connection->setObjectEncoding(amf3 ? INetConnection::ObjectEncoding::Amf3
                                           : INetConnection::ObjectEncoding::Amf0);
        connection->setCallHandler(
            [this](const QString& name, const QVariantList&) { calls << name; });
        QObject::connect(connection.get(), &INetConnection::netStatus, &_context,
                         [this](const QString& code, const QVariantMap&) { statuses << code; });
        // Comes last because the encoding and the handlers must be in place before the exchange
        // starts.
        connection->connect(url);
    }

    // Searches the recorded history, so it tells that the success code has arrived at some time.
    bool isConnected() const { return statuses.contains("NetConnection.Connect.Success"); }

    // Joins an object; its notifications go to syncs as "<object>:<code> <key>".
    IRemoteSharedObject* join(const QString& name)
    {
        auto object = _factory.getRemote(name, connection->uri(), false);
        IRemoteSharedObject* raw = object.get();
        QObject::connect(raw, &IRemoteSharedObject::sync, &_context,
                         [this, name](const QList<SharedObjectChange>& changes) {
                             // A change "success" of key "level" in object "a" becomes "a:success
                             // level"; a change without a key becomes "a:success", with no
                             // trailing space.
                             for (const SharedObjectChange& c : changes)
                                 syncs << (name + ":" + c.code + (c.name.isEmpty() ? "" : " ") +
                                           c.name);
                         });
        raw->connect(connection.get());
        // Joining the same name again destroys the earlier object, and pointers to it with it.
        objects[name] = std::move(object);
        return raw;
    }
    // Throws std::out_of_range for a name that was not joined.
    IRemoteSharedObject* object(const QString& name) const { return objects.at(name).get(); }
    QStringList takeSyncs() { return std::exchange(syncs, {}); }

    // A stream whose status codes go to streamStatuses[tag] and audio messages to audio[tag].
    INetStream* stream(const QString& tag)
    {
        auto made = _factory.createStream(connection.get());
        INetStream* raw = made.get();
        QObject::connect(
            raw, &INetStream::netStatus, &_context,
            [this, tag](const QString& code, const QVariantMap&) { streamStatuses[tag] << code; });
        // The audio signal belongs to the concrete class and not to the interface, hence the cast.
        if (auto* real = qobject_cast<NetStream*>(raw))
            QObject::connect(real, &NetStream::audioMessage, &_context,
                             [this, tag](quint32, const QByteArray&) { ++audio[tag]; });
        raw->setCallHandler([](const QString&, const QVariantList&) {});
        streams[tag] = std::move(made);
        return raw;
    }

    std::unique_ptr<INetConnection> connection;
    std::map<QString, std::unique_ptr<IRemoteSharedObject>> objects;
    std::map<QString, std::unique_ptr<INetStream>> streams;
    QStringList statuses;
    QStringList calls;
    QStringList syncs;
    std::map<QString, QStringList> streamStatuses;
    std::map<QString, int> audio;

private:
    RtmpFactory _factory;
    // Declared last and so destroyed first, which cuts the signal handlers before the lists they
    // write to are gone.
    QObject _context;
};
