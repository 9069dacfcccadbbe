/*
 * Bytes from a TCP socket or a tunnel request go into the client's RtmpSession, which hands whole
 * messages to handle(); that records them and answers through send(), where a test can hold them
 * back. Everything runs on Qt signals in one event loop, so a test must let the loop run, after
 * calling listen() or listenTunnel(). Client records are added and stay until the server is
 * destroyed. The callbacks and the tunnel table rely on this, as they keep plain references to
 * them.
 */
#pragma once

// A small RTMP server on 127.0.0.1 for the client's tests, built from the server side of our
// own handshake, chunk and message code. It answers connect, createStream, play, publish,
// relays live audio by name, keeps non-persistent shared objects, and can be told to misbehave.
// It also serves the HTTP tunnel on a port of its own.

#include "platform/rtmp/CommandCodec.h"
#include "platform/rtmp/RtmpSession.h"
#include "platform/rtmp/SharedObjectMessage.h"
#include "platform/rtmp/UserControl.h"

#include <QMap>
#include <QPointer>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>

class LoopbackRtmpServer
{
public:
    // One connection's state. It outlives the connection, so a test can still read what was
    // received after the client has gone.
    struct Client
    {
        std::unique_ptr<RtmpSession> session;
        // Clears itself once the socket is deleted after a disconnect, hence the null checks
        // before use.
        QPointer<QTcpSocket> socket; // none for a tunnelled client
        // What the session wants to send to a tunnelled client collects here until the next HTTP
        // answer can carry it.
        QByteArray tunnelOutbox;
        // Set when connect is answered or refused, from the encoding echoed; it picks the form of
        // shared object messages sent to this client.
        bool amf3 = false;
        quint32 nextStreamId = 1;
        QMap<quint32, QString> publishing; // stream id -> name
        QMap<quint32, QString> playing;
        QSet<QString> sharedObjects;
        // Holds each message the session delivers, commands included; the commands list has the
        // decoded ones only.
        QList<RtmpMessage> received;
        QList<RtmpCommand> commands;
        // While set, what the server sends the client waits, in order, for release().
        bool holding = false;
        // Each message waits with the chunk stream id it is to be sent on.
        QList<std::pair<RtmpMessage, quint32>> held;
    };

    // What to do with a connect: answer it, refuse it, or say nothing.
    enum class ConnectAnswer
    {
        Accept,
        Reject,
        Ignore
    };
    ConnectAnswer connectAnswer = ConnectAnswer::Accept;
    // The objectEncoding to echo; -1 echoes the client's.
    int echoedEncoding = -1;
    // Runs after the command is recorded and before the built-in answer, which still follows. A
    // hook that sets connectAnswer therefore affects the connect it was called for.
    std::function<void(Client&, const RtmpCommand&)> onCommand;

    LoopbackRtmpServer()
    {
        QObject::connect(&_tcp, &QTcpServer::newConnection, &_tcp, [this] {
            while (QTcpSocket* socket = _tcp.nextPendingConnection())
                accept(socket);
        });
        QObject::connect(&_http, &QTcpServer::newConnection, &_http, [this] {
            while (QTcpSocket* socket = _http.nextPendingConnection())
                acceptHttp(socket);
        });
    }

    // Signals are cut before abort(), which would otherwise emit disconnected and run forget().
    // That could send unpublish notices to other clients whose sockets are already deleted. The
    // sockets have no parent, so they must be deleted here.
    ~LoopbackRtmpServer()
    {
        for (const auto& c : _clients) {
            if (c->socket) {
                c->socket->disconnect();
                c->socket->abort();
                delete c->socket;
            }
        }
        for (const QPointer<QTcpSocket>& socket : _httpSockets) {
            if (socket) {
                socket->disconnect();
                delete socket;
            }
        }
    }
    // The connected lambdas capture this, so a copy would leave them pointing at the first object.
    LoopbackRtmpServer(const LoopbackRtmpServer&) = delete;
    LoopbackRtmpServer& operator=(const LoopbackRtmpServer&) = delete;

    // Port 0 lets the system pick a free one, to be read with port() afterwards. A given port lets
    // a test come back at the same address.
    bool listen(quint16 port = 0) { return _tcp.listen(QHostAddress::LocalHost, port); }
    bool listenTunnel() { return _http.listen(QHostAddress::LocalHost); }
    // Ends accepting only; connections already made go on. port() and url() no longer give the old
    // port after this, so read them first.
    void stopListening() { _tcp.close(); }
    quint16 port() const { return _tcp.serverPort(); }
    quint16 tunnelPort() const { return _http.serverPort(); }
    QString url(const QString& app = QStringLiteral("live")) const
    {
        return QStringLiteral("rtmp://127.0.0.1:%1/%2").arg(port()).arg(app);
    }

    // In order of connection, with clients that have since disconnected still in the list.
    QList<Client*> clients() const
    {
        QList<Client*> list;
        for (const auto& c : _clients)
            list << c.get();
        return list;
    }
    Client* lastClient() const { return _clients.empty() ? nullptr : _clients.back().get(); }
    // Writable, so a test can set properties before a client joins. Changes made this way are not
    // announced to anyone.
    QMap<QString, QMap<QString, AmfValue>>& sharedObjects() { return _objects; }
    int tunnelRequests() const { return _tunnelRequests; }

    // The point where holding takes effect; calls made directly on the session pass it by. Setting
    // holding back to false does not send what is already held, release() does.
    void send(Client& client, const RtmpMessage& message, quint32 csid = 3)
    {
        if (client.holding)
            client.held.append({message, csid});
        else
            client.session->send(message, csid);
    }
    // Sends the first count held messages (all by default); the rest wait on.
    void release(Client& client, qsizetype count = -1)
    {
        // With three messages held, release(client, 1) sends one and keeps two, while -1 or 10
        // sends all three.
        if (count < 0 || count > client.held.size())
            count = client.held.size();
        const auto going = client.held.mid(0, count);
        client.held.remove(0, count);
        // Goes directly to the session, since send() would queue the messages again while holding
        // is still set.
        for (const auto& [message, csid] : going)
            client.session->send(message, csid);
    }
    void sendCommand(Client& client, const QString& name, double txn, const AmfValue& object,
                     const QList<AmfValue>& args, quint32 streamId = 0)
    {
        RtmpCommand command{name, txn, object, args};
        // Commands about a stream use chunk stream 5, those about the connection itself (stream 0)
        // use 3.
        send(client, CommandCodec::encodeCommand(command, false, streamId), streamId ? 5 : 3);
    }
    void sendStatus(Client& client, quint32 streamId, const QString& code,
                    const QString& level = QStringLiteral("status"))
    {
        sendCommand(client, QStringLiteral("onStatus"), 0, AmfValue::null(),
                    {AmfValue::anonymousObject({{QStringLiteral("level"), AmfValue::string(level)},
                                                {QStringLiteral("code"), AmfValue::string(code)}})},
                    streamId);
    }
    // abort() discards unsent data and emits disconnected at once, so the client's streams are
    // already forgotten when this returns. A tunnelled client has no socket and is left as it is.
    void drop(Client& client)
    {
        if (client.socket)
            client.socket->abort();
    }
    void dropAll()
    {
        for (const auto& c : _clients)
            drop(*c);
    }

private:
    // The record is allocated on its own, so the reference taken by the handler stays valid when
    // the vector grows. The caller must set the session's sender before any bytes are fed in.
    Client& add()
    {
        _clients.push_back(std::make_unique<Client>());
        Client& client = *_clients.back();
        client.session = std::make_unique<RtmpSession>(Handshake::Role::Server);
        client.session->setMessageHandler([this, &client](const RtmpMessage& m) {
            client.received << m;
            handle(client, m);
        });
        return client;
    }

    void accept(QTcpSocket* socket)
    {
        Client& client = add();
        client.socket = socket;
        // Taken from the QTcpServer, which would otherwise delete it as its child; the disconnect
        // handler or the destructor does so instead.
        socket->setParent(nullptr);
        client.session->setSender([socket](const QByteArray& b) { socket->write(b); });
        QObject::connect(socket, &QTcpSocket::readyRead, socket,
                         [&client, socket] { client.session->receive(socket->readAll()); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, &client, socket] {
            forget(client);
            // The socket is still emitting its own signal here, so it can't be deleted directly.
            socket->deleteLater();
        });
    }

    // Ends the client's roles and leaves its record: players of its streams are told, and the
    // names become free to publish again.
    void forget(Client& client)
    {
        for (auto it = client.publishing.begin(); it != client.publishing.end(); ++it)
            unpublish(it.value());
        client.publishing.clear();
        client.playing.clear();
        client.sharedObjects.clear();
    }

    // Audio and shared object messages are dealt with first and never reach onCommand. Audio on a
    // stream that isn't publishing finds an empty name and is dropped.
    void handle(Client& client, const RtmpMessage& m)
    {
        if (m.typeId == RtmpMessage::Audio) {
            const QString name = client.publishing.value(m.streamId);
            if (!name.isEmpty())
                relay(name, m);
            return;
        }
        if (m.typeId == RtmpMessage::SharedObjectAmf0 ||
            m.typeId == RtmpMessage::SharedObjectAmf3) {
            if (const auto so = SharedObjectMessage::fromMessage(m))
                handleSharedObject(client, *so);
            return;
        }
        if (!CommandCodec::isCommand(m.typeId))
            return;
        const auto command = CommandCodec::decode(m);
        if (!command)
            return;
        client.commands << *command;
        if (onCommand)
            onCommand(client, *command);
        handleCommand(client, *command, m.streamId);
    }

    // A command with a name not listed here gets no answer, though it has been recorded and shown
    // to onCommand.
    void handleCommand(Client& client, const RtmpCommand& c, quint32 streamId)
    {
        const QString& name = c.name;
        if (name == QLatin1String("connect")) {
            if (connectAnswer == ConnectAnswer::Ignore)
                return;
            const int asked =
                int(c.commandObject.value(QStringLiteral("objectEncoding")).asNumber());
            // If the client asks for 3 and echoedEncoding is 0, the answer says 0 and amf3 stays
            // false; with -1 the answer says 3.
            const int echoed = echoedEncoding >= 0 ? echoedEncoding : asked;
            client.amf3 = echoed == 3;
            // A refusal leaves the socket open; a test that wants it closed calls drop().
            if (connectAnswer == ConnectAnswer::Reject) {
                sendCommand(client, QStringLiteral("_error"), c.transactionId, AmfValue::null(),
                            {info(QStringLiteral("error"),
                                  QStringLiteral("NetConnection.Connect.Rejected"))});
                return;
            }
            // These three calls go to the session itself, so holding does not delay them, unlike
            // the messages that follow.
            client.session->sendWindowAckSize(2500000);
            client.session->sendPeerBandwidth(2500000, ProtocolControl::LimitType::Dynamic);
            client.session->setOutgoingChunkSize(4096);
            send(client, UserControl::streamBegin(0).toMessage(), 2);
            AmfValue result = AmfValue::anonymousObject(
                {{QStringLiteral("level"), AmfValue::string(QStringLiteral("status"))},
                 {QStringLiteral("code"),
                  AmfValue::string(QStringLiteral("NetConnection.Connect.Success"))},
                 {QStringLiteral("objectEncoding"), AmfValue::number(echoed)}});
            sendCommand(client, QStringLiteral("_result"), c.transactionId,
                        AmfValue::anonymousObject({{QStringLiteral("fmsVer"),
                                                    AmfValue::string(QStringLiteral("TEST/1,0"))}}),
                        {result});
        } else if (name == QLatin1String("createStream")) {
            // Ids are counted per client from 1, since stream 0 stands for the connection. Two
            // clients may therefore both have a stream 1.
            sendCommand(client, QStringLiteral("_result"), c.transactionId, AmfValue::null(),
                        {AmfValue::number(client.nextStreamId++)});
        } else if (name == QLatin1String("publish")) {
            const QString stream = c.arguments.value(0).asString();
            // The name may be taken by any client, this one included. The refused stream is not
            // entered in publishing, so its audio is dropped.
            if (isPublished(stream)) {
                sendStatus(client, streamId, QStringLiteral("NetStream.Publish.BadName"),
                           QStringLiteral("error"));
                return;
            }
            client.publishing.insert(streamId, stream);
            send(client, UserControl::streamBegin(streamId).toMessage(), 2);
            sendStatus(client, streamId, QStringLiteral("NetStream.Publish.Start"));
        } else if (name == QLatin1String("play")) {
            // Playing a name nobody publishes succeeds too. relay() looks names up for each
            // message, so sound starts once a publisher appears.
            client.playing.insert(streamId, c.arguments.value(0).asString());
            send(client, UserControl::streamBegin(streamId).toMessage(), 2);
            sendStatus(client, streamId, QStringLiteral("NetStream.Play.Start"));
        } else if (name == QLatin1String("closeStream") || name == QLatin1String("deleteStream")) {
            // deleteStream names its stream in the first argument, while closeStream applies to
            // the stream it was sent on.
            const quint32 id = name == QLatin1String("deleteStream")
                                   ? quint32(c.arguments.value(0).asNumber())
                                   : streamId;
            // take() frees the name before the players are told.
            if (client.publishing.contains(id))
                unpublish(client.publishing.take(id));
            client.playing.remove(id);
        }
    }

    static AmfValue info(const QString& level, const QString& code)
    {
        return AmfValue::anonymousObject({{QStringLiteral("level"), AmfValue::string(level)},
                                          {QStringLiteral("code"), AmfValue::string(code)}});
    }

    bool isPublished(const QString& stream) const
    {
        for (const auto& c : _clients)
            if (c->publishing.values().contains(stream))
                return true;
        return false;
    }

    // Each player gets a copy under its own stream id: audio published on stream 1 goes out on
    // stream 2 to a client that plays it there. The other fields, such as the timestamp, stay as
    // received.
    void relay(const QString& stream, const RtmpMessage& audio)
    {
        for (const auto& c : _clients) {
            for (auto it = c->playing.begin(); it != c->playing.end(); ++it) {
                if (it.value() != stream)
                    continue;
                RtmpMessage copy = audio;
                copy.streamId = it.key();
                send(*c, copy, 6);
            }
        }
    }

    // Players keep their entry in playing, so they hear the name again when someone publishes it
    // later, without a new play.
    void unpublish(const QString& stream)
    {
        for (const auto& c : _clients) {
            for (auto it = c->playing.begin(); it != c->playing.end(); ++it) {
                if (it.value() != stream)
                    continue;
                send(*c, UserControl::streamEof(it.key()).toMessage(), 2);
                sendStatus(*c, it.key(), QStringLiteral("NetStream.Play.UnpublishNotify"));
            }
        }
    }

    // The media server's rules: every joined party hears of a change, the writer by Success;
    // the first sync names every property; writing the value already held notifies nobody.
    void handleSharedObject(Client& client, const SharedObjectMessage& in)
    {
        // The first mention of a name creates an empty object.
        auto& data = _objects[in.name];
        for (const SharedObjectEvent& e : in.events) {
            switch (e.type) {
            case SharedObjectEvent::Use: {
                client.sharedObjects.insert(in.name);
                // The clear comes before the changes, so the client starts from nothing and ends
                // with exactly the current data. With two properties held, the message carries
                // four events.
                SharedObjectMessage out{
                    in.name,
                    ++_version,
                    false,
                    {SharedObjectEvent::useSuccess(), SharedObjectEvent::clear()}};
                for (auto it = data.begin(); it != data.end(); ++it)
                    out.events << SharedObjectEvent::change(it.key(), it.value());
                send(client, out.toMessage(client.amf3));
                break;
            }
            case SharedObjectEvent::Release:
                client.sharedObjects.remove(in.name);
                break;
            case SharedObjectEvent::RequestChange:
                // This break leaves the switch only; the remaining events of the message are still
                // handled.
                if (data.contains(e.key) && data.value(e.key) == e.value)
                    break;
                data.insert(e.key, e.value);
                ++_version;
                broadcast(in.name, client, SharedObjectEvent::success(e.key),
                          SharedObjectEvent::change(e.key, e.value));
                break;
            case SharedObjectEvent::RequestRemove:
                // remove() returns the number of entries removed, so a key that isn't there
                // changes no version and tells nobody.
                if (!data.remove(e.key))
                    break;
                ++_version;
                broadcast(in.name, client, SharedObjectEvent::remove(e.key),
                          SharedObjectEvent::remove(e.key));
                break;
            default:
                break;
            }
        }
    }

    // Builds one message per joined client, as both the event and the encoding can differ. A
    // writer that has not joined changes the data but hears nothing back. Callers raise _version
    // first, since it is sent as it stands.
    void broadcast(const QString& name, Client& writer, const SharedObjectEvent& toWriter,
                   const SharedObjectEvent& toOthers)
    {
        for (const auto& c : _clients) {
            if (!c->sharedObjects.contains(name))
                continue;
            SharedObjectMessage out{
                name, _version, false, {c.get() == &writer ? toWriter : toOthers}};
            send(*c, out.toMessage(c->amf3));
        }
    }

    // The HTTP tunnel: one request per read is enough for our client, which waits for each
    // answer before it sends the next request.
    void acceptHttp(QTcpSocket* socket)
    {
        socket->setParent(nullptr);
        _httpSockets << socket;
        // Shared with the lambda so that it lives as long as the connection and keeps a partly
        // received request until the rest arrives.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            for (;;) {
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const QByteArray head = buffer->left(end);
                qsizetype length = 0;
                // Splitting at the line feed leaves a carriage return at the end of the value,
                // which trimmed() removes. Without this header the length stays 0.
                for (const QByteArray& line : head.split('\n')) {
                    if (line.toLower().startsWith("content-length:"))
                        length = line.mid(15).trimmed().toLongLong();
                }
                // A head of 100 bytes with a length of 5 needs 109 bytes in all, counting the
                // blank line's four; until then nothing is taken from the buffer.
                if (buffer->size() < end + 4 + length)
                    return;
                const QByteArray body = buffer->mid(end + 4, length);
                buffer->remove(0, end + 4 + length);
                // "POST /send/s1/4 HTTP/1.1" gives the parts "", "send", "s1" and "4", so tunnel()
                // finds the command at 1 and the session id at 2.
                const QList<QByteArray> path = head.split(' ').value(1).split('/');
                socket->write(tunnel(path, body));
            }
        });
        // No forget() here: a tunnelled client is known by its id, not by its socket, and may go
        // on over another HTTP connection.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    // Answers one request. Only open creates a client; for the others an unknown or closed id
    // gives 404, and value() covers a path that is too short.
    QByteArray tunnel(const QList<QByteArray>& path, const QByteArray& body)
    {
        ++_tunnelRequests;
        const QByteArray command = path.value(1);
        QByteArray reply;
        int status = 200;
        if (command == "open") {
            Client& client = add();
            const QByteArray id = "s" + QByteArray::number(_nextTunnel++);
            _tunnels.insert(id, &client);
            client.session->setSender([&client](const QByteArray& b) { client.tunnelOutbox += b; });
            reply = id + "\n";
        } else if (Client* client = _tunnels.value(path.value(2))) {
            // Fed in before the reply is built, so answers the session produces at once travel
            // back in the same response. Any other command with a known id just collects what is
            // waiting.
            if (command == "send")
                client->session->receive(body);
            // A leading byte of 1, or 0 for close, comes before the data. The exchange empties the
            // outbox, so no byte is delivered twice.
            reply = QByteArray(1, char(command == "close" ? 0 : 1)) +
                    std::exchange(client->tunnelOutbox, {});
            if (command == "close")
                _tunnels.remove(path.value(2));
        } else {
            status = 404;
        }
        return "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Not Found") +
               "\r\nContent-Type: application/x-fcs\r\nContent-Length: " +
               QByteArray::number(reply.size()) + "\r\n\r\n" + reply;
    }

    QTcpServer _tcp;
    QTcpServer _http;
    std::vector<std::unique_ptr<Client>> _clients;
    QMap<QString, QMap<QString, AmfValue>> _objects;
    // Points into _clients without owning; close removes the id, not the record.
    QMap<QByteArray, Client*> _tunnels;
    QList<QPointer<QTcpSocket>> _httpSockets;
    // One counter for all shared objects, so the versions of a single object rise but may skip
    // numbers.
    quint32 _version = 0;
    int _nextTunnel = 1;
    int _tunnelRequests = 0;
};
