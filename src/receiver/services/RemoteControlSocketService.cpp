#include "RemoteControlSocketService.h"

#include "OnAirLoudness.h"
#include "RemoteControlFrame.h"
#include "RemoteControlRequestParser.h"

#include "platform/net/TcpConnection.h"
#include "platform/net/TcpServer.h"
#include "receiver/events/ConnectionEvent.h"
#include "receiver/interfaces/IReceiverConnection.h"
#include "shared/interfaces/IAlertPresenter.h"
#include "shared/utils/RetireLater.h"
#include "shared/utils/ServiceLocator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QObject>

#include <algorithm>
#include <exception>

using namespace Qt::Literals::StringLiterals;

Q_LOGGING_CATEGORY(lcSocket, "tessavo.socket")

namespace {
const QString ALERT_MESSAGE = u"Message"_s;
const QString ALERT_DATA_ERROR = u"Socket data error"_s;
const QString ALERT_PARSE_ERROR = u"Socket data parse error"_s;
const QString INVALID_REQUEST_FORMAT = u"Invalid request format"_s;
} // namespace

RemoteControlSocketService::RemoteControlSocketService(IReceiverConnection& receiver,
                                                       IAlertPresenter& alerts)
    : _receiver(receiver), _alerts(alerts)
{
}

RemoteControlSocketService::~RemoteControlSocketService()
{
    removeEventListeners();
    unfollowReceiver();
}

bool RemoteControlSocketService::listen(int port, const QString& address, QString* error)
{
    closeSockets();
    auto server = std::make_unique<TcpServer>();
    if (!server->listen(address, port, error))
        return false;
    server->setConnectionHandler(
        [this](std::unique_ptr<TcpConnection> client) { acceptClient(std::move(client)); });
    _server = std::move(server);
    qCDebug(lcSocket).noquote() << "Using IP address" << _server->localAddress();
    qCDebug(lcSocket).noquote() << "Using port" << _server->localPort();
    followReceiver();
    raiseChange();
    return true;
}

void RemoteControlSocketService::closeSockets()
{
    if (_clientSocket)
        _clientSocket->close();
    _clientSocket.reset();
    _replacedClients.clear();
    // Closing may come from a listener of an accept: the server goes once that has returned.
    if (_server)
        _server->close();
    retireLater(std::move(_server));
    unfollowReceiver();
    raiseChange();
}

QString RemoteControlSocketService::status() const
{
    if (!isListening())
        return STATUS_DISABLED;
    if (_clientSocket)
        return u"connected to %1 on port %2"_s.arg(_clientSocket->peerAddress())
            .arg(_server->localPort());
    return u"listening to IP %1 on port %2"_s.arg(_server->localAddress())
        .arg(_server->localPort());
}

bool RemoteControlSocketService::isListening() const
{
    return _server && _server->isListening();
}

bool RemoteControlSocketService::isConnected() const
{
    return _clientSocket != nullptr;
}

void RemoteControlSocketService::notifyOfNewConnection(const ORVUserPtr& user)
{
    notify(NOTIFY_NEW_CONNECTION, user);
}

void RemoteControlSocketService::notifyUserDisconnected(const ORVUserPtr& user)
{
    notify(NOTIFY_DISCONNECTED, user);
}

void RemoteControlSocketService::notifyOutgoingStreamActivated(const ORVUserPtr& user)
{
    notify(NOTIFY_OUTGOING_STREAM_ACTIVATED, user);
}

void RemoteControlSocketService::notifyOutgoingStreamDeactivated(const ORVUserPtr& user)
{
    notify(NOTIFY_OUTGOING_STREAM_DEACTIVATED, user);
}

void RemoteControlSocketService::sendMessageToClient(const QString& text)
{
    if (!_clientSocket)
        return;
    if (auto failure = send(QJsonObject{{u"action"_s, DISPLAY_MESSAGE}, {u"text"_s, text}}))
        qCDebug(lcSocket).noquote() << "Message not sent:" << *failure;
}

void RemoteControlSocketService::acceptClient(std::unique_ptr<TcpConnection> client)
{
    qCDebug(lcSocket).noquote() << u"Socket connected! IP: %1, Port: %2"_s
                                       .arg(client->peerAddress())
                                       .arg(client->peerPort());
    if (_clientSocket) {
        TcpConnection* replaced = _clientSocket.get();
        replaced->discardIncoming();
        replaced->setClosedHandler([this, replaced] { dropReplacedClient(replaced); });
        _replacedClients.push_back(std::move(_clientSocket));
    }
    _clientSocket = std::move(client);
    _clientSocket->setDataHandler([this] { onClientData(); });
    _clientSocket->setClosedHandler([this] { onClientClosed(); });
    raiseChange();
}

void RemoteControlSocketService::dropReplacedClient(TcpConnection* client)
{
    // From inside the client's own closed handler: it goes once the handler has returned.
    const auto found = std::find_if(_replacedClients.begin(), _replacedClients.end(),
                                    [client](const auto& c) { return c.get() == client; });
    if (found == _replacedClients.end())
        return;
    qCDebug(lcSocket).noquote() << "Replaced client closed";
    retireLater(std::move(*found));
    _replacedClients.erase(found);
}

void RemoteControlSocketService::onClientClosed()
{
    retireLater(std::move(_clientSocket));
    raiseChange();
}

void RemoteControlSocketService::onClientData()
{
    QString failure;
    const std::optional<QByteArray> bytes = _clientSocket->takeAvailable(&failure);
    if (!bytes) {
        showAlert(ALERT_DATA_ERROR, failure);
        return;
    }
    qCDebug(lcSocket).noquote() << "Received:" << QString::fromUtf8(*bytes);

    const RemoteControlRequestParser::Result parsed = RemoteControlRequestParser::parse(*bytes);
    if (!parsed.error.isEmpty()) {
        showAlert(ALERT_PARSE_ERROR, parsed.error);
        return;
    }
    // Anything but an object with a text "action" is not ours to answer.
    if (!parsed.value.isObject())
        return;
    const QJsonObject request = parsed.value.toObject();
    const QJsonValue action = request.value(u"action"_s);
    if (!action.isString())
        return;

    qCDebug(lcSocket).noquote() << "[SocketRemoteControlService] processRequest action ="
                                << action.toString();
    try {
        processRequest(action.toString(), request);
    } catch (const std::exception& e) {
        showAlert(ALERT_PARSE_ERROR, QString::fromUtf8(e.what()));
    } catch (...) {
        showAlert(ALERT_PARSE_ERROR, u"Unknown failure"_s);
    }
}

void RemoteControlSocketService::processRequest(const QString& action, const QJsonObject& request)
{
    std::optional<QJsonObject> reply;
    if (action == GET_CONNECTED_USERS) {
        QJsonArray users;
        for (const ORVUserPtr& user : _receiver.vConnectedUsers())
            users.append(user->toJson());
        reply = QJsonObject{{u"action"_s, GET_CONNECTED_USERS}, {u"connected_users"_s, users}};
    } else if (action == DISPLAY_MESSAGE) {
        const QJsonValue text = request.value(u"text"_s);
        if (text.isString())
            showAlert(ALERT_MESSAGE, text.toString());
    } else if (action == DISCONNECT_USER || action == ACTIVATE_OUTGOING_STREAM ||
               action == DEACTIVATE_OUTGOING_STREAM) {
        QString idText;
        if (ORVUserPtr user = findUser(request, &idText)) {
            if (action == DISCONNECT_USER)
                _receiver.disconnectUser(user);
            else if (action == ACTIVATE_OUTGOING_STREAM)
                _receiver.activateOutgoingStream(user);
            else
                _receiver.deactivateOutgoingStream(user);
        } else {
            reply =
                QJsonObject{{u"action"_s, ERROR}, {u"text"_s, u"User %1 not found"_s.arg(idText)}};
        }
    } else if (action == OnAirLoudness::GET_LOUDNESS) {
        // A request of our own beside the others; without measurement every figure is null.
        const OnAirLoudness* loudness = ServiceLocator::getService<OnAirLoudness>();
        reply = loudness ? loudness->toJson() : OnAirLoudness::reply({}, {});
    } else {
        showAlert(ALERT_PARSE_ERROR, INVALID_REQUEST_FORMAT);
    }

    if (reply) {
        if (auto failure = send(*reply))
            showAlert(ALERT_PARSE_ERROR, *failure);
    }
}

ORVUserPtr RemoteControlSocketService::findUser(const QJsonObject& request, QString* idText) const
{
    const QJsonValue id = request.value(u"user_id"_s);
    if (!id.isString()) {
        *idText = u"null"_s;
        return {};
    }
    *idText = id.toString();
    if (idText->isEmpty())
        return {};
    const QList<ORVUserPtr> users = _receiver.vConnectedUsers();
    const auto found = std::find_if(users.cbegin(), users.cend(), [idText](const ORVUserPtr& u) {
        return u && u->Id() == *idText;
    });
    return found == users.cend() ? ORVUserPtr() : *found;
}

std::optional<QString> RemoteControlSocketService::send(const QJsonObject& message)
{
    if (!_clientSocket)
        return u"No client is connected"_s;
    const QByteArray text = QJsonDocument(message).toJson(QJsonDocument::Compact);
    const std::optional<QByteArray> frame = RemoteControlFrame::encode(text);
    if (!frame)
        return u"The message of %1 bytes is longer than the %2 bytes a message can hold"_s
            .arg(text.size())
            .arg(RemoteControlFrame::MAX_TEXT_BYTES);
    QString failure;
    if (!_clientSocket->write(*frame, &failure))
        return failure;
    return std::nullopt;
}

void RemoteControlSocketService::notify(const QString& action, const ORVUserPtr& user)
{
    if (!_clientSocket || !user)
        return;
    // A broken client is the closing handler's business; the connection that raised the
    // event must not notice it.
    try {
        if (auto failure = send(QJsonObject{{u"action"_s, action}, {u"user"_s, user->toJson()}}))
            qCDebug(lcSocket).noquote() << action << "not sent:" << *failure;
    } catch (...) {
        qCDebug(lcSocket).noquote() << action << "not sent";
    }
}

void RemoteControlSocketService::followReceiver()
{
    unfollowReceiver();
    const QList<QPair<QString, void (RemoteControlSocketService::*)(const ORVUserPtr&)>> follows{
        {ConnectionEvent::NEW_CONNECTION, &RemoteControlSocketService::notifyOfNewConnection},
        {ConnectionEvent::DISCONNECTED, &RemoteControlSocketService::notifyUserDisconnected},
        {ConnectionEvent::ACTIVATED_OUTGOING_STREAM,
         &RemoteControlSocketService::notifyOutgoingStreamActivated},
        {ConnectionEvent::DEACTIVATED_OUTGOING_STREAM,
         &RemoteControlSocketService::notifyOutgoingStreamDeactivated}};
    _following = std::make_unique<QObject>();
    for (const auto& [type, handler] : follows) {
        _receiver.addEventListener(
            type, _following.get(), [this, handler = handler](const Event& event) {
                if (const auto* connectionEvent = event.as<ConnectionEvent>())
                    (this->*handler)(connectionEvent->user());
            });
    }
}

void RemoteControlSocketService::unfollowReceiver()
{
    _following.reset();
}

void RemoteControlSocketService::showAlert(const QString& title, const QString& text)
{
    _alerts.showAlert(AlertRequest{title, text});
}

void RemoteControlSocketService::raiseChange()
{
    dispatchEvent(Event(CHANGE));
}
