/*
 * Runs the HTTP and WebSocket server behind the control page. A plain request passes the access
 * check in handleRequest() and is answered there; an admitted handshake comes back through
 * acceptWebSockets() to accept(), which checks it again and makes it a client. Events of the
 * connection and its slots mark the state dirty, and a deferred call or the tick sends it to the
 * browsers unless the text equals the last one. The connection may be set before or after start(),
 * and it is reached through connection(), which gives null once it is gone.
 */
#include "WebControlServer.h"

#include "WebControlClient.h"
#include "WebControlCodec.h"
#include "WebControlHttpServer.h"
#include "WebControlLog.h"
#include "WebControlPage.h"
#include "WebControlRequestHandler.h"
#include "WebControlState.h"
#include "WebControlToken.h"

#include "platform/audio/IMicrophone.h"
#include "platform/time/Clock.h"
#include "receiver/Preferences.h"
#include "receiver/events/ChannelSlotEvent.h"
#include "receiver/events/ConnectionEvent.h"
#include "receiver/events/PreferencesEvent.h"
#include "receiver/models/ChannelSlot.h"
#include "receiver/net/ReceiverConnection.h"
#include "receiver/services/RemoteControlSocketService.h"

#include <QHttpServerRequest>
#include <QNetworkInterface>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QWebSocket>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// The token of a "Cookie" header, under the port's cookie name.
QString cookieToken(const QByteArray& header, quint16 port)
{
    // Browsers share cookies between the ports of one host, so the name is asked for by port.
    const QByteArray name = WebControlAccess::cookieName(port).toLatin1();
    for (const QByteArray& part : header.split(';')) {
        const QByteArray pair = part.trimmed();
        // Only the first '=' splits the pair, so a value may contain more of them: "a=b=c" gives
        // the name "a" and the value "b=c". A part with no '=' or with nothing before it is
        // skipped.
        const qsizetype equals = pair.indexOf('=');
        if (equals > 0 && pair.left(equals) == name)
            return QString::fromLatin1(pair.mid(equals + 1));
    }
    return {};
}

QString queryToken(const QUrl& url)
{
    return QUrlQuery(url).queryItemValue(u"token"_s, QUrl::FullyDecoded);
}

// headOnly: the headers of the body, without it (HEAD).
void answer(QHttpServerResponder& responder, QHttpServerResponder::StatusCode status,
            const QByteArray& body, const QByteArray& contentType,
            const QList<std::pair<QByteArray, QByteArray>>& extra = {}, bool headOnly = false)
{
    responder.writeStatusLine(status);
    for (const auto& [name, value] : WebControlPage::securityHeaders())
        responder.writeHeader(name, value);
    for (const auto& [name, value] : extra)
        responder.writeHeader(name, value);
    responder.writeHeader("Content-Type", contentType);
    // For HEAD this is still the size of the full body, which tells the browser what a GET would
    // return.
    responder.writeHeader("Content-Length", QByteArray::number(body.size()));
    responder.writeBody(headOnly ? QByteArray() : body);
}

} // namespace

WebControlServer::WebControlServer(Clock& clock, EncryptedLocalStore& store, Options options,
                                   QObject* parent)
    : QObject(parent), _clock(clock), _store(store), _options(std::move(options)),
      _tick(clock.createTimer(TICK_MS)), _access({})
{
    // The callback is set once here; the timer runs only between start() and stop().
    _tick->setCallback([this] { tick(); });
    Preferences::addEventListener(PreferencesEvent::CHANNEL_MUTE_SETTING_CHANGED, this,
                                  [this](const Event&) {
                                      // While stopped there is nobody to tell, and a browser that
                                      // joins later gets a freshly built state.
                                      if (isRunning())
                                          stateChanged();
                                  });
}

WebControlServer::~WebControlServer()
{
    // Deletes the joined clients while the members that their signals reach still exist. As
    // children of this object they would otherwise go in the QObject destructor, after those
    // members.
    stop();
}

void WebControlServer::setConnection(IReceiverConnection& connection,
                                     RemoteControlSocketService& socket)
{
    _connection = &connection;
    // The QPointer turns null when the object is destroyed. The flag beside it tells "destroyed"
    // from "never was a QObject", which both leave the pointer null; connection() needs the two
    // together.
    _connectionObject = dynamic_cast<QObject*>(&connection);
    _connectionIsObject = _connectionObject != nullptr;
    _socket = &socket;
    _socketStatus = socket.status();
    // Starts the lost-audio watch afresh, so silence measured on the earlier connection does not
    // count against this one.
    _lostAudio = {};
    // While stopped nothing is followed; start() catches up on this.
    if (isRunning())
        followConnection();
    stateChanged();
}

bool WebControlServer::start(const QString& address, QString* error)
{
    // The earlier run ends first, whatever comes of the new address, so nothing is running after a
    // failed start. Each failure here writes its reason through error, which must therefore point
    // to a string.
    stop();
    const auto parsed = WebControlAddress::parse(address.trimmed());
    if (!parsed) {
        *error = u"\"%1\" is not ADDR:PORT with an IP address"_s.arg(address);
        return false;
    }
    _wanted = *parsed;
    // The key must be in place before the server listens, since the first request is checked
    // against it.
    _access = WebControlAccess(WebControlToken::obtain(_store));
    _secure = !parsed->isLoopback();
    auto http = std::make_unique<WebControlHttpServer>([this](const QHttpServerRequest& request,
                                                              QTcpSocket* socket,
                                                              QHttpServerResponder& responder) {
        return handleRequest(request, socket, responder);
    });
    if (_secure) {
        QList<QHostAddress> names{parsed->address};
        // A wildcard address is not one that a browser opens, so the certificate gets the
        // machine's own IPv4 addresses as names instead. Loopback is among them, as nothing
        // filters it out.
        if (parsed->address == QHostAddress::Any || parsed->address == QHostAddress::AnyIPv4 ||
            parsed->address == QHostAddress::AnyIPv6) {
            names.clear();
            for (const QHostAddress& local : QNetworkInterface::allAddresses()) {
                if (local.protocol() == QAbstractSocket::IPv4Protocol)
                    names << local;
            }
        }
        // The certificate must be ready before listen(). On failure _secure goes back to false, so
        // that secure() does not report HTTPS for a server that never ran.
        if (!_certificate.obtain(_store, names, error)) {
            _secure = false;
            return false;
        }
        http->sslSetup(_certificate.certificate(), _certificate.key());
    }
    QObject::connect(http.get(), &QAbstractHttpServer::newWebSocketConnection, this,
                     [this] { acceptWebSockets(); });
    const quint16 port = http->listen(parsed->address, parsed->port);
    if (port == 0) {
        *error = u"cannot listen on %1: the port is taken or the address is not this "
                 "machine's"_s.arg(parsed->toString());
        _secure = false;
        return false;
    }
    // Only a listening server moves into _http, so isRunning() stays false on the failed paths
    // above, where the local pointer frees the server.
    _http = std::move(http);
    // Keeps the port that listen() returned, because the cookie name and link() are built from it.
    _bound = {parsed->address, port};
    // Without this the first tick would count all the time since the previous run as elapsed.
    _lastTickMs = _clock.monotonicMs();
    _tick->start();
    followConnection();
    qCInfo(lcWebControl).noquote()
        << "serving the control page on" << (_secure ? u"https"_s : u"http"_s) << _bound.toString();
    changed();
    return true;
}

void WebControlServer::stop()
{
    const bool wasRunning = isRunning();
    _tick->stop();
    // The list is emptied before the clients are deleted, so a gone() raised meanwhile finds
    // nothing to remove in forget() and causes no second delete.
    const QList<WebControlClient*> clients = _clients;
    _clients.clear();
    qDeleteAll(clients);
    _http.reset();
    _bound = {};
    _secure = false;
    _connectionContext.reset();
    _slotContext.reset();
    _followedSlots.clear();
    // With the last texts forgotten, the next run has nothing to compare with and its first state
    // and meters go out.
    _lastState.clear();
    _lastMeters.clear();
    // start() calls this on a stopped server too, and listeners then hear of the start alone.
    if (wasRunning)
        changed();
}

bool WebControlServer::isRunning() const
{
    return bool(_http);
}

QString WebControlServer::link() const
{
    if (!isRunning())
        return {};
    QHostAddress host = _bound.address;
    // A link for "every address" names one that another machine can reach.
    if (host == QHostAddress::Any || host == QHostAddress::AnyIPv4) {
        // Loopback remains the answer when no other IPv4 address is found; otherwise the first one
        // listed wins.
        host = QHostAddress::LocalHost;
        for (const QHostAddress& local : QNetworkInterface::allAddresses()) {
            if (local.protocol() == QAbstractSocket::IPv4Protocol && !local.isLoopback()) {
                host = local;
                break;
            }
        }
    } else if (host == QHostAddress::AnyIPv6) {
        host = QHostAddress::LocalHostIPv6;
    }
    const WebControlAddress shown{host, _bound.port};
    return u"%1://%2/?token=%3"_s.arg(_secure ? u"https"_s : u"http"_s, shown.toString(),
                                      _access.token());
}

QString WebControlServer::address() const
{
    if (isRunning())
        return _bound.toString();
    // While stopped this is the address last asked for, and empty until one has parsed.
    return _wanted.address.isNull() ? QString() : _wanted.toString();
}

QString WebControlServer::fingerprint() const
{
    // _certificate may still hold one from an earlier HTTPS run, so the fingerprint is given only
    // while it is in use.
    return isRunning() && _secure ? _certificate.fingerprint() : QString();
}

int WebControlServer::browserCount() const
{
    return int(_clients.size());
}

void WebControlServer::renewKey()
{
    // The new key takes effect before the pages are closed, so a page that reconnects at once with
    // the old key is already refused.
    _access = WebControlAccess(WebControlToken::renew(_store));
    // A copy, because closing a client can lead through gone() to forget(), which changes
    // _clients.
    const QList<WebControlClient*> clients = _clients;
    for (WebControlClient* client : clients)
        client->refuse(int(QWebSocketProtocol::CloseCodePolicyViolated),
                       u"the access key was renewed"_s);
    changed();
}

bool WebControlServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket,
                                     QHttpServerResponder& responder)
{
    using Status = QHttpServerResponder::StatusCode;
    const bool webSocket = request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0;
    WebControlAccess::Request access{_secure ? u"https"_s : u"http"_s,
                                     QString::fromLatin1(request.value("host")),
                                     QString::fromLatin1(request.value("origin")),
                                     queryToken(request.url()),
                                     cookieToken(request.value("cookie"), _bound.port),
                                     webSocket};
    const auto verdict = _access.check(access);
    if (verdict != WebControlAccess::Verdict::Allowed) {
        // Logs the path without the query, which can hold the key.
        qCInfo(lcWebControl).noquote()
            << "refused a request from" << socket->peerAddress().toString() << "for"
            << request.url().path() << ":" << WebControlAccess::reason(verdict);
        answer(responder, Status(WebControlAccess::httpStatus(verdict)),
               WebControlPage::refused(WebControlAccess::reason(verdict)),
               "text/html; charset=utf-8");
        return false;
    }
    if (webSocket) {
        // The limit is tested again in accept(), as several handshakes can be let through here
        // before one of them is counted in _clients.
        if (request.url().path() == SOCKET_PATH && _clients.size() < MAX_BROWSERS)
            return true; // Qt's server completes the handshake
        // A full house is 503, which may pass; an unknown path is 404.
        answer(responder,
               request.url().path() == SOCKET_PATH ? Status::ServiceUnavailable : Status::NotFound,
               {}, "text/plain");
        return false;
    }
    if (request.method() != QHttpServerRequest::Method::Get &&
        request.method() != QHttpServerRequest::Method::Head) {
        answer(responder, Status::MethodNotAllowed, {}, "text/plain", {{"Allow", "GET, HEAD"}});
        return false;
    }
    const auto file = WebControlPage::file(request.url().path());
    if (!file) {
        answer(responder, Status::NotFound, "Not found\n", "text/plain; charset=utf-8");
        return false;
    }
    QList<std::pair<QByteArray, QByteArray>> extra;
    // Opening a link with token=abc over HTTPS sets the cookie to abc with Path=/, HttpOnly,
    // SameSite=Strict and Secure. HttpOnly keeps the value from the page's script, and
    // SameSite=Strict keeps it off requests that other sites start.
    if (!access.queryToken.isEmpty()) {
        // The page's other requests and its WebSocket carry the key from here on.
        QByteArray cookie = WebControlAccess::cookieName(_bound.port).toLatin1() + '=' +
                            access.queryToken.toLatin1() + "; Path=/; HttpOnly; SameSite=Strict";
        // On plain HTTP a browser may drop a cookie marked Secure, and the requests that follow
        // would come without a key.
        if (_secure)
            cookie += "; Secure";
        extra.append({"Set-Cookie", cookie});
    }
    answer(responder, Status::Ok, file->body, file->contentType, extra,
           request.method() == QHttpServerRequest::Method::Head);
    return false;
}

void WebControlServer::acceptWebSockets()
{
    // One signal can stand for several waiting sockets, so all are taken. _http is tested on each
    // round because accept() dispatches a change event, and a listener may stop the server.
    while (_http && _http->hasPendingWebSocketConnections())
        accept(_http->nextPendingWebSocketConnection());
}

void WebControlServer::accept(std::unique_ptr<QWebSocket> socket)
{
    if (!socket)
        return;
    const QNetworkRequest handshake = socket->request();
    const QUrl url = handshake.url();
    WebControlAccess::Request access{_secure ? u"https"_s : u"http"_s,
                                     QString::fromLatin1(handshake.rawHeader("Host")),
                                     socket->origin(),
                                     queryToken(url),
                                     cookieToken(handshake.rawHeader("Cookie"), _bound.port),
                                     true};
    // Checked a second time because the key may have been renewed since the handshake was
    // admitted.
    auto verdict = _access.check(access);
    // Made before the verdict is acted on, since a refused browser also needs a client to carry
    // the reason and the close code.
    auto* client = new WebControlClient(std::move(socket), _clock, this);
    QString refusal;
    int closeCode = int(QWebSocketProtocol::CloseCodePolicyViolated);
    if (verdict != WebControlAccess::Verdict::Allowed) {
        refusal = WebControlAccess::reason(verdict);
    } else if (url.path() != SOCKET_PATH) {
        refusal = u"no such socket"_s;
    } else if (_clients.size() >= MAX_BROWSERS) {
        refusal = u"too many browsers are open"_s;
        closeCode = CLOSE_TRY_AGAIN_LATER;
    }
    if (!refusal.isEmpty()) {
        // Told why, and nothing of the receiver.
        qCInfo(lcWebControl).noquote()
            << "refused a WebSocket from" << client->peer() << ":" << refusal;
        client->send(WebControlCodec::encodeError(refusal));
        client->refuse(closeCode, refusal.left(100));
        // A refused client never enters _clients, so forget() would pass it over; its own gone()
        // deletes it.
        QObject::connect(client, &WebControlClient::gone, client, &QObject::deleteLater);
        return;
    }
    _clients.append(client);
    qCInfo(lcWebControl).noquote() << "a browser joined from" << client->peer();
    QObject::connect(client, &WebControlClient::requestReceived, this,
                     [this, client](const QByteArray& text) { onRequest(client, text); });
    QObject::connect(
        client, &WebControlClient::requestRefused, this,
        [client](const QString& reason) { client->send(WebControlCodec::encodeError(reason)); });
    // Connected before the first sends, so a client that fails on them is still removed. The
    // meters follow only when the state could be sent.
    QObject::connect(client, &WebControlClient::gone, this, [this, client] { forget(client); });
    // A browser that joins sees everything at once.
    if (client->send(WebControlCodec::encodeState(
            WebControlState::build({connection(), _socketStatus, _lostAudio.warningUp(),
                                    Preferences::enableMuteChannel(), _options.pictureAddress}))))
        client->send(WebControlCodec::encodeMeters(
            connection() ? connection()->incomingStreamActivityLevel() : 0, 0));
    changed();
}

void WebControlServer::onRequest(WebControlClient* client, const QByteArray& text)
{
    const auto decoded = WebControlCodec::decode(text);
    QString error;
    // The codec returns either a request or the text that says why it could not read one.
    if (const auto* reason = std::get_if<QString>(&decoded)) {
        error = *reason;
    } else {
        const auto& request = std::get<WebControlRequest>(decoded);
        qCDebug(lcWebControl).noquote()
            << "request" << WebControlCodec::actionName(request.action) << request.userId.left(64);
        error = WebControlRequestHandler::apply(connection(), request,
                                                {Preferences::enableMuteChannel()});
    }
    // Success is not acknowledged: the browser sees the effect in the state that the connection's
    // events bring.
    if (!error.isEmpty())
        client->send(WebControlCodec::encodeError(error));
}

void WebControlServer::forget(WebControlClient* client)
{
    // A repeated gone(), or one during stop(), ends here, so a client is logged and deleted once.
    if (!_clients.removeOne(client))
        return;
    qCInfo(lcWebControl).noquote() << "a browser left:" << client->peer();
    // The client is still inside its own signal, so it must outlive this call.
    client->deleteLater();
    changed();
}

void WebControlServer::followConnection()
{
    // Replaces the object under which the earlier connection's listeners were registered. Clearing
    // the slot list as well makes followSlots() register anew, even if a new slot has an old one's
    // address.
    _connectionContext = std::make_unique<QObject>();
    _slotContext.reset();
    _followedSlots.clear();
    IReceiverConnection* current = connection();
    if (!current)
        return;
    for (const QString& type :
         {ConnectionEvent::CHANGE, ConnectionEvent::STATUS_CHANGE, ConnectionEvent::NEW_CONNECTION,
          ConnectionEvent::DISCONNECTED, ConnectionEvent::ACTIVATED_OUTGOING_STREAM,
          ConnectionEvent::DEACTIVATED_OUTGOING_STREAM})
        current->addEventListener(type, _connectionContext.get(),
                                  [this](const Event&) { stateChanged(); });
    // The socket service goes with its connection.
    if (_socket) {
        // The lambda keeps the socket it was registered on, so it reads the status of the one that
        // raised the event.
        _socket->addEventListener(RemoteControlSocketService::CHANGE, _connectionContext.get(),
                                  [this, socket = _socket](const Event&) {
                                      _socketStatus = socket->status();
                                      stateChanged();
                                  });
    }
    followSlots();
}

void WebControlServer::followSlots()
{
    IReceiverConnection* current = connection();
    // Bare addresses, compared for identity and never dereferenced, as an earlier slot may be gone
    // by now.
    QList<const void*> followed;
    const QList<std::shared_ptr<ChannelSlot>> channelSlots =
        current ? current->vChannelSlots() : QList<std::shared_ptr<ChannelSlot>>();
    for (const auto& slot : channelSlots)
        followed << slot.get();
    // The context is tested too: right after a reset an empty slot list equals the cleared one,
    // though nothing has been set up. If one of three slots is replaced the lists differ, and all
    // three are registered again.
    if (followed == _followedSlots && _slotContext)
        return;
    _slotContext = std::make_unique<QObject>();
    _followedSlots = followed;
    for (const auto& slot : channelSlots) {
        slot->addEventListener(ChannelSlotEvent::CHANGE, _slotContext.get(),
                               [this](const Event&) { stateChanged(); });
        // The delay changes 20 times a second: it goes with the next tick.
        slot->addEventListener(ChannelSlotEvent::UPDATE, _slotContext.get(),
                               [this](const Event&) { _stateDirty = true; });
    }
}

void WebControlServer::stateChanged()
{
    // Set before the early return, so the change is not lost when a send is already scheduled.
    _stateDirty = true;
    if (_stateScheduled || !isRunning())
        return;
    _stateScheduled = true;
    // Five events in a row cost one send: the first schedules it and the other four return above.
    // It also runs after the event is over, when the connection has finished changing.
    _clock.callLater(0, this, [this] {
        // Cleared before the send, so a change raised during it can schedule the next.
        _stateScheduled = false;
        sendState(false);
    });
}

void WebControlServer::tick()
{
    const qint64 now = _clock.monotonicMs();
    // Uses the measured time, as a timer can be late: ticks at 1000 and 1063 ms give 0.063
    // seconds, not 0.05.
    const double seconds = double(now - _lastTickMs) / 1000.0;
    _lastTickMs = now;
    IReceiverConnection* current = connection();
    const auto active = current ? current->activeChannelSlot() : nullptr;
    const double level = current ? current->incomingStreamActivityLevel() : 0;
    if (_lostAudio.frame(seconds, active.get(), level) != LostAudioWatch::Change::None)
        _stateDirty = true;
    // Delay updates, which only set the flag, go out here, at most once a tick.
    if (_stateDirty)
        sendState(false);
    sendMeters(false);
}

void WebControlServer::sendState(bool force)
{
    // A call scheduled before stop() can still arrive after it.
    if (!isRunning())
        return;
    // The event behind this send may have replaced slots, so their listeners are brought up to
    // date first.
    followSlots();
    _stateDirty = false;
    const QByteArray text = WebControlCodec::encodeState(
        WebControlState::build({connection(), _socketStatus, _lostAudio.warningUp(),
                                Preferences::enableMuteChannel(), _options.pictureAddress}));
    // A change that leaves the shown state as it was sends nothing.
    if (!force && text == _lastState)
        return;
    _lastState = text;
    broadcast(text);
}

void WebControlServer::sendMeters(bool force)
{
    IReceiverConnection* current = connection();
    const double incoming = current ? current->incomingStreamActivityLevel() : 0;
    // The outgoing meter samples the microphone while a cue is on, as the home screen's does.
    double outgoing = 0;
    // The microphone is reached through the concrete class; with another kind of connection the
    // outgoing level stays 0.
    if (auto* receiver = dynamic_cast<ReceiverConnection*>(current)) {
        bool cueOn = false;
        for (const auto& slot : receiver->vChannelSlots())
            cueOn = cueOn || (slot && slot->blnTxActive());
        if (cueOn && receiver->micMicrophone())
            outgoing = receiver->micMicrophone()->activityLevel();
    }
    const QByteArray text = WebControlCodec::encodeMeters(incoming, outgoing);
    if (!force && text == _lastMeters)
        return;
    _lastMeters = text;
    broadcast(text);
}

void WebControlServer::broadcast(const QByteArray& text)
{
    // A failed send can remove its client from _clients through forget(), so the loop runs over a
    // copy. The copied pointers stay valid because forget() deletes later.
    const QList<WebControlClient*> clients = _clients;
    for (WebControlClient* client : clients)
        client->send(text); // a client that cannot take it leaves through gone()
}

IReceiverConnection* WebControlServer::connection() const
{
    // A connection that is a QObject is followed only while it lives.
    if (_connectionIsObject && !_connectionObject)
        return nullptr;
    return _connection;
}

void WebControlServer::changed()
{
    // Called after the members are updated, so a listener that asks for the link or the browser
    // count gets the new values.
    dispatchEvent(Event(IBrowserControl::CHANGE));
}
