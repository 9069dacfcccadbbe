/*
 * Runs the client side of an RTMP session over an RtmpClientLink. connect() opens the link,
 * onLinkReady() sends the connect command and onConnectReply() turns the answer into the Connected
 * state, with one timer covering the whole exchange. Incoming messages pass through the
 * MessageRouter: streams and shared objects get theirs as signals, while commands settle waiting
 * transactions, become status reports or reach the call handler. _state decides what most methods
 * may do, and teardown() is the shared way back to Idle. Several methods hold a QPointer across
 * callbacks that may delete the connection.
 */
#include "NetConnection.h"

#include "CommandCodec.h"
#include "ConnectCommand.h"
#include "MessageRouter.h"
#include "NetStatus.h"
#include "RtmpClientLink.h"
#include "RtmpLog.h"
#include "platform/time/Clock.h"

#include <QNetworkInformation>
#include <QPointer>

namespace {

// The info is the first argument, or the command object when there are no arguments. A value that
// is not a map gives an empty map, so callers must expect a missing code.
QVariantMap infoMap(const RtmpCommand& reply)
{
    const AmfValue info = reply.arguments.isEmpty() ? reply.commandObject : reply.arguments.first();
    return info.toVariant().toMap();
}

QList<AmfValue> toAmf(const QVariantList& values)
{
    QList<AmfValue> out;
    for (const QVariant& v : values)
        out << AmfValue::fromVariant(v);
    return out;
}

QVariantList toVariants(const QList<AmfValue>& values)
{
    QVariantList out;
    for (const AmfValue& v : values)
        out << v.toVariant();
    return out;
}

} // namespace

NetConnection::NetConnection(Clock& clock, QObject* parent)
    : INetConnection(parent), _clock(clock), _link(std::make_unique<RtmpClientLink>(clock)),
      _flashVersion(ConnectCommand::defaultFlashVersion())
{
    // Started in connect() and stopped by acceptance or teardown(), so a server that accepts the
    // link but never answers the connect command also times out.
    _connectTimer = _clock.createTimer(CONNECT_TIMEOUT_MS, false);
    _connectTimer->setCallback([this] { failConnect(QStringLiteral("timed out")); });
    // The QObject:: prefix is needed here: the class's own connect(url, args) hides the inherited
    // function.
    QObject::connect(_link.get(), &RtmpClientLink::ready, this, &NetConnection::onLinkReady);
    QObject::connect(_link.get(), &RtmpClientLink::failed, this, &NetConnection::onLinkFailed);
    QObject::connect(_link.get(), &RtmpClientLink::closed, this, &NetConnection::onLinkClosed);
    // The callbacks stand in the order of the fields of Routes. The last one answers false once
    // _state is Idle, which lets the router stop in the middle of an aggregate when a handler has
    // ended the session.
    _router = std::make_unique<MessageRouter>(MessageRouter::Routes{
        [this](const RtmpMessage& m) { deliverStreamMessage(m); },
        [this](const UserControl& e) { emit streamControl(e); },
        [this](const SharedObjectMessage& m) { emit sharedObjectMessage(m); },
        [this](const RtmpCommand& c) { onCommand(c); },
        [self = QPointer<NetConnection>(this)] { return self && self->_state != State::Idle; }});
    QObject::connect(_link.get(), &RtmpClientLink::message, this,
                     [this](const RtmpMessage& m) { _router->route(m); });
    // Loaded by whoever wants it (the factory does); a changed network is news while connected.
    if (QNetworkInformation* network = QNetworkInformation::instance())
        QObject::connect(network, &QNetworkInformation::reachabilityChanged, this,
                         &NetConnection::notifyNetworkChange);
}

NetConnection::~NetConnection()
{
    // The link is cut off before it is closed, so that closing it cannot call slots of an object
    // being destroyed. Destruction therefore reports no status and emits no sessionEnded.
    _link->disconnect(this);
    _link->close();
}

INetConnection::ObjectEncoding NetConnection::objectEncoding() const
{
    // teardown() clears the negotiated value, so between sessions this is the requested encoding
    // again.
    return _negotiatedEncoding.value_or(_requestedEncoding);
}

void NetConnection::setTunnelPort(quint16 port)
{
    _link->setTunnelPort(port);
}

void NetConnection::setTransportFactory(RtmpTransportFactory factory)
{
    _link->setTransportFactory(std::move(factory));
}

void NetConnection::connect(const QString& url, const QVariantList& args)
{
    // Ends the old session before any field changes: its waiting calls fail and sessionEnded goes
    // out if it was connected, but no closed status is reported for it.
    teardown();
    _uri = url;
    _connectArgs = args;
    _url = RtmpUrl::parse(url);
    if (!_url) {
        // Reported from the event loop, so that listeners added after connect() hear it.
        reportStatusLater(QLatin1String(NetStatus::CONNECT_FAILED),
                          NetStatus::info(QLatin1String(NetStatus::CONNECT_FAILED),
                                          QStringLiteral("error"),
                                          QStringLiteral("not an RTMP address: %1").arg(url)));
        return;
    }
    // Set before the link opens, because failConnect() ignores errors in any other state and a
    // failure during open() would be lost.
    _state = State::Connecting;
    _connectTimer->start();
    qCDebug(lcRtmp) << "connecting to" << url;
    _link->open(*_url, _tunnelFallback);
}

void NetConnection::onLinkReady()
{
    ConnectCommand connect;
    connect.app = _url->app;
    connect.flashVersion = _flashVersion;
    connect.tcUrl = _link->tcUrl();
    connect.objectEncoding = int(_requestedEncoding);
    connect.arguments = toAmf(_connectArgs);
    // RTMP gives the connect command transaction number 1, so the table starts afresh before the
    // reply handler is added.
    _transactions.restart();
    const double id =
        _transactions.add([this](bool ok, const RtmpCommand& reply) { onConnectReply(ok, reply); });
    // connect itself always goes in AMF0; the answer decides what follows.
    _link->send(CommandCodec::encodeCommand(connect.toCommand(id), false), COMMAND_CHUNK_STREAM);
}

// Runs as the transaction handler of the connect command: for the server's answer, and with ok
// false when teardown() fails the waiting transactions. In the second case _state is already Idle
// and the first check ends it.
void NetConnection::onConnectReply(bool ok, const RtmpCommand& reply)
{
    if (_state != State::Connecting)
        return; // the session went before the answer came
    QVariantMap info = infoMap(reply);
    if (!ok) {
        // The server's own code is kept when it sent one; only an answer without a code becomes
        // CONNECT_REJECTED.
        QString code = info.value(QStringLiteral("code")).toString();
        if (code.isEmpty())
            code = QLatin1String(NetStatus::CONNECT_REJECTED);
        info.insert(QStringLiteral("code"), code);
        // Comes before the reports, so listeners already find isConnected() false. A refusal gives
        // two statuses, the reason and then CONNECT_CLOSED.
        teardown();
        reportStatus(code, info);
        reportStatus(
            QLatin1String(NetStatus::CONNECT_CLOSED),
            NetStatus::info(QLatin1String(NetStatus::CONNECT_CLOSED), QStringLiteral("status")));
        return;
    }
    _connectTimer->stop();
    // AMF3 needs both sides. Asked for Amf3 and answered 3, the session uses AMF3; with no
    // objectEncoding in the answer toInt() gives 0 and the session uses AMF0, as it does whenever
    // Amf0 was asked for.
    const bool amf3 = _requestedEncoding == ObjectEncoding::Amf3 &&
                      info.value(QStringLiteral("objectEncoding")).toInt() == 3;
    _negotiatedEncoding = amf3 ? ObjectEncoding::Amf3 : ObjectEncoding::Amf0;
    // Must precede sessionStarted: streams send createStream from that signal, and sendCommand()
    // sends nothing unless the state is Connected.
    _state = State::Connected;
    const QString code = QLatin1String(NetStatus::CONNECT_SUCCESS);
    info.insert(QStringLiteral("code"), code);
    qCDebug(lcRtmp) << "connected to" << _uri << (amf3 ? "with AMF3" : "with AMF0");
    // A listener of sessionStarted may close or delete the connection; success is then not
    // reported.
    const QPointer<NetConnection> self(this);
    emit sessionStarted();
    if (self && _state == State::Connected)
        reportStatus(code, info);
}

void NetConnection::onLinkFailed(const QString& error)
{
    failConnect(error);
}

// Timeout, link failure and early close all end here. The first one moves the state to Idle, so a
// later one finds nothing to do and a single failure is reported.
void NetConnection::failConnect(const QString& description)
{
    if (_state != State::Connecting)
        return;
    if (_url)
        qCInfo(lcRtmp).noquote() << QStringLiteral("cannot connect to %1 at %2:%3: %4")
                                        .arg(_uri, _url->host)
                                        .arg(_url->port)
                                        .arg(description);
    else
        qCInfo(lcRtmp).noquote() << "cannot connect to" << _uri << ":" << description;
    teardown();
    reportStatus(QLatin1String(NetStatus::CONNECT_FAILED),
                 NetStatus::info(QLatin1String(NetStatus::CONNECT_FAILED), QStringLiteral("error"),
                                 description));
}

void NetConnection::onLinkClosed(const QString& error)
{
    // A link that closes before the connect answer counts as a failed connect, not as a closed
    // session, so listeners get CONNECT_FAILED.
    if (_state == State::Connecting)
        return failConnect(error.isEmpty() ? QStringLiteral("closed by the server") : error);
    endSession(error);
}

// A connected session ended by the server, the network or a protocol error.
void NetConnection::endSession(const QString& error)
{
    if (_state != State::Connected) {
        teardown();
        return;
    }
    // ioError goes out while the state is still Connected and may delete the object, hence the
    // check after it. teardown() calls out as well, so the pointer is tested again before the
    // closed status.
    const QPointer<NetConnection> self(this);
    if (!error.isEmpty()) {
        qCInfo(lcRtmp) << "connection to" << _uri << "lost:" << error;
        emit ioError(error);
        if (!self)
            return;
    }
    teardown();
    if (self)
        reportStatus(
            QLatin1String(NetStatus::CONNECT_CLOSED),
            NetStatus::info(QLatin1String(NetStatus::CONNECT_CLOSED), QStringLiteral("status")));
}

void NetConnection::close()
{
    // Read before teardown() resets it. An attempt still in progress counts as open and also
    // reports CONNECT_CLOSED; closing an idle connection reports nothing.
    const bool wasOpen = _state != State::Idle;
    teardown();
    if (wasOpen)
        reportStatus(
            QLatin1String(NetStatus::CONNECT_CLOSED),
            NetStatus::info(QLatin1String(NetStatus::CONNECT_CLOSED), QStringLiteral("status")));
}

// Returns to Idle from any state and reports no status; that is left to the caller. What it does
// send out, in this order, is a failure to each waiting reply and then sessionEnded if the session
// was connected.
bool NetConnection::teardown()
{
    const bool wasConnected = _state == State::Connected;
    const bool hadSession = _state != State::Idle;
    // Set before anything calls out, so that a handler calling back in sees a closed connection
    // and a nested teardown() stops at the hadSession check.
    _state = State::Idle;
    _connectTimer->stop();
    _link->close();
    _negotiatedEncoding.reset();
    _playingStreams.clear();
    if (!hadSession)
        return false;
    const QPointer<NetConnection> self(this);
    // Callers waiting for an answer get ok false with CALL_FAILED instead of waiting forever. This
    // runs before sessionEnded, so a stream's createStream handler already sees isConnected()
    // false and stays quiet.
    _transactions.failAll(AmfValue::fromVariant(
        NetStatus::info(QLatin1String(NetStatus::CALL_FAILED), QStringLiteral("error"),
                        QStringLiteral("the connection closed"))));
    if (self && wasConnected)
        emit sessionEnded();
    return true;
}

// Guarantees what netStatus promises: "code" and "level" are present. The code passed in replaces
// the one in info, which matters when the server's spelling was normalized.
void NetConnection::reportStatus(const QString& code, const QVariantMap& info)
{
    QVariantMap full = info;
    full.insert(QStringLiteral("code"), code);
    if (!full.contains(QStringLiteral("level")))
        full.insert(QStringLiteral("level"), QStringLiteral("status"));
    emit netStatus(code, full);
}

void NetConnection::reportStatusLater(const QString& code, const QVariantMap& info)
{
    // code and info are copied into the queued call, and Qt drops the call if this object is
    // destroyed first.
    QMetaObject::invokeMethod(
        this, [this, code, info] { reportStatus(code, info); }, Qt::QueuedConnection);
}

void NetConnection::notifyNetworkChange()
{
    if (_state != State::Connected)
        return;
    const QString code = QLatin1String(NetStatus::CONNECT_NETWORK_CHANGE);
    reportStatus(code, NetStatus::info(code, QStringLiteral("status")));
}

void NetConnection::call(const QString& command, const QVariantList& args, ResultHandler onResult,
                         StatusHandler onError)
{
    if (_state != State::Connected) {
        // onError runs before call() returns, so a caller must have its own state ready
        // beforehand. Without onError the call is dropped silently.
        if (onError)
            onError(NetStatus::info(QLatin1String(NetStatus::CALL_FAILED), QStringLiteral("error"),
                                    QStringLiteral("not connected")));
        return;
    }
    // Stays empty when nobody wants the answer; sendCommand() then uses transaction number 0,
    // which in RTMP asks for no reply.
    TransactionTable::Handler reply;
    if (onResult || onError) {
        reply = [onResult, onError](bool ok, const RtmpCommand& answer) {
            // The result is the first argument, or the command object when the answer has no
            // arguments: "_result" with the single argument 5 hands 5 to onResult.
            if (ok && onResult)
                onResult(answer.arguments.isEmpty() ? answer.commandObject.toVariant()
                                                    : answer.arguments.first().toVariant());
            else if (!ok && onError)
                onError(infoMap(answer));
        };
    }
    sendCommand(0, COMMAND_CHUNK_STREAM, command, toAmf(args), std::move(reply));
}

void NetConnection::sendCommand(quint32 streamId, quint32 chunkStreamId, const QString& name,
                                const QList<AmfValue>& arguments, TransactionTable::Handler reply)
{
    if (_state != State::Connected) {
        if (reply)
            _transactions.add(std::move(reply)); // failed with the others at teardown
        return;
    }
    // Every command sent through here is noted, since _playingStreams is filled from nothing else.
    notePlaying(streamId, name, arguments);
    RtmpCommand command;
    command.name = name;
    command.transactionId = reply ? _transactions.add(std::move(reply)) : 0;
    command.arguments = arguments;
    _link->send(CommandCodec::encodeCommand(command, usesAmf3(), streamId), chunkStreamId);
}

void NetConnection::sendCommand(quint32 streamId, quint32 chunkStreamId, const QString& name,
                                const QList<AmfValue>& arguments, const QObject* context,
                                TransactionTable::Handler reply)
{
    // The wrapper is never empty, so this form takes a transaction number and waits for an answer
    // even if context dies; only the delivery is skipped.
    sendCommand(streamId, chunkStreamId, name, arguments,
                [context = QPointer<const QObject>(context),
                 reply = std::move(reply)](bool ok, const RtmpCommand& answer) {
                    if (context)
                        reply(ok, answer);
                });
}

// Learns which streams play from the outgoing commands. closeStream travels on the stream it ends,
// but deleteStream goes out on stream 0 and names its stream in the first argument. Closing stream
// 5 sends both; the second removal changes nothing.
void NetConnection::notePlaying(quint32 streamId, const QString& command,
                                const QList<AmfValue>& arguments)
{
    if (command == QLatin1String("play") && streamId != 0)
        _playingStreams.insert(streamId);
    else if (command == QLatin1String("closeStream"))
        _playingStreams.remove(streamId);
    else if (command == QLatin1String("deleteStream") && !arguments.isEmpty() &&
             arguments.first().isNumber())
        _playingStreams.remove(quint32(arguments.first().asNumber()));
}

void NetConnection::deliverStreamMessage(const RtmpMessage& message)
{
    if (message.streamId != 0) {
        emit streamMessage(message);
        return;
    }
    // Some relays send the media of a played stream on stream 0; with one stream playing it
    // can only be that stream's.
    if (!_loggedMediaOnStreamZero) {
        // Kept for the life of the object, across reconnects, so the log gets this once and not
        // for each media message.
        _loggedMediaOnStreamZero = true;
        qCDebug(lcRtmp) << "the server sends media on stream 0; playing streams:"
                        << _playingStreams.size();
    }
    // With stream 5 alone playing, the message is passed on as a copy with stream id 5. With none,
    // or with 5 and 7, its owner cannot be known and it is dropped.
    if (_playingStreams.size() != 1)
        return;
    RtmpMessage onStream = message;
    onStream.streamId = *_playingStreams.constBegin();
    emit streamMessage(onStream);
}

void NetConnection::sendMessage(const RtmpMessage& message, quint32 chunkStreamId)
{
    // Messages outside a connected session are dropped without a report, so senders need not check
    // first.
    if (_state == State::Connected)
        _link->send(message, chunkStreamId);
}

void NetConnection::onCommand(const RtmpCommand& command)
{
    const QString& name = command.name;
    if (name == QLatin1String("_result") || name == QLatin1String("_error")) {
        // The handler runs inside resolve(), and the answer to connect arrives this way too, while
        // the state is still Connecting.
        if (!_transactions.resolve(command))
            qCDebug(lcRtmp) << "answer nobody waits for:" << command;
        return;
    }
    if (name == QLatin1String("onStatus")) {
        QVariantMap info = infoMap(command);
        const QString code = NetStatus::normalized(info.value(QStringLiteral("code")).toString());
        qCDebug(lcRtmp) << "status" << code;
        // A status without a code cannot be acted on by listeners and goes no further.
        if (!code.isEmpty())
            reportStatus(code, info);
        return;
    }
    if (name == QLatin1String("close")) {
        qCInfo(lcRtmp) << "the server closed" << _uri;
        // The empty error marks an orderly end: listeners get CONNECT_CLOSED but no ioError.
        endSession({});
        return;
    }
    onServerCall(command);
}

// Calls of the server on the client: answered when the server waits for it, handed to the
// call handler by name, never fatal.
void NetConnection::onServerCall(const RtmpCommand& command)
{
    // A number other than 0 means the server waits for a reply. It gets a null result under the
    // same number before the call handler runs, so the reply depends neither on what the handler
    // does nor on whether one is set.
    if (command.transactionId != 0) {
        RtmpCommand answer;
        answer.name = QStringLiteral("_result");
        answer.transactionId = command.transactionId;
        answer.arguments = {AmfValue::null()};
        _link->send(CommandCodec::encodeCommand(answer, usesAmf3()), COMMAND_CHUNK_STREAM);
    }
    // Some relays send every player "|RtmpSampleAccess" (a permission) and the publisher's
    // metadata as it came ("@setDataFrame") on the connection: harmless, and nothing to show.
    static const QStringList known = {
        QStringLiteral("onBWDone"),     QStringLiteral("onMetaData"),
        QStringLiteral("onPlayStatus"), QStringLiteral("_onbwcheck"),
        QStringLiteral("_onbwdone"),    QStringLiteral("|RtmpSampleAccess"),
        QStringLiteral("@setDataFrame")};
    // The list only chooses the log level; known and unknown calls alike go to the call handler.
    if (known.contains(command.name))
        qCDebug(lcRtmp) << "server call" << command;
    else
        qCInfo(lcRtmp) << "unknown server call" << command;
    // Kept last, because the handler may close the connection.
    if (_callHandler)
        _callHandler(command.name, toVariants(command.arguments));
}
