#include "RemoteControlSocketService.h"

#include "RemoteControlFrame.h"
#include "RemoteControlLog.h"

#include "platform/net/TcpConnection.h"
#include "platform/net/TcpServer.h"
#include "receiver/events/ConnectionEvent.h"
#include "receiver/interfaces/IReceiverConnection.h"
#include "shared/interfaces/IAlertPresenter.h"
#include "shared/utils/RetireLater.h"

#include <QJsonDocument>
#include <QObject>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString ALERT_DATA_ERROR = u"Socket data error"_s;
} // namespace

RemoteControlSocketService::RemoteControlSocketService(IReceiverConnection& receiver,
                                                       IAlertPresenter& alerts)
    : _receiver(receiver), _alerts(alerts), _requests(receiver, alerts)
{
}

void RemoteControlSocketService::setOwnRequests(RemoteControlRequestHandler::OwnRequests requests)
{
    _requests.setOwnRequests(std::move(requests));
}

RemoteControlSocketService::~RemoteControlSocketService()
{
    removeEventListeners();
    unfollowReceiver();
}

bool RemoteControlSocketService::listen(int port, const QString& address, QString* error)
{
    // A second call starts over, and a failed bind leaves nothing of the earlier run. On success
    // CHANGE is raised twice, here and at the end; on failure only here.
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
    // Closing may come from the client's own request: the sockets go once it has returned,
    // telling us nothing more.
    if (_clientSocket)
        _clientSocket->close();
    _replacedClients.push_back(std::move(_clientSocket));
    for (auto& client : _replacedClients) {
        if (!client)
            continue;
        client->setDataHandler({});
        client->setClosedHandler({});
        retireLater(std::move(client));
    }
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
    // Past this check _server is set, which both texts below rely on for the port.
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
    // The newest client wins: the current one is not closed but moved aside, its input discarded
    // and its closed handler replaced, so that its later end does not clear _clientSocket, which
    // by then holds another client.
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
    // Ownership leaves the entry first; erasing it with the connection inside would destroy the
    // connection during its own handler.
    retireLater(std::move(*found));
    _replacedClients.erase(found);
}

void RemoteControlSocketService::onClientClosed()
{
    // This runs inside the connection's closed handler, so the object must outlive the call. The
    // server keeps listening, and another client can connect.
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
    _requests.handle(*bytes, [this](const QJsonObject& reply) { return send(reply); });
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
    // Without a client the event is dropped, not queued; a client that connects later can ask for
    // the user list.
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
        // The handler is copied into the callback, since follows is gone when an event arrives;
        // this stays valid because _following goes before the service does.
        _receiver.addEventListener(
            type, _following.get(), [this, handler = handler](const Event& event) {
                // An event with the right type name but of another class carries no user and is
                // skipped.
                if (const auto* connectionEvent = event.as<ConnectionEvent>())
                    (this->*handler)(connectionEvent->user());
            });
    }
}

void RemoteControlSocketService::unfollowReceiver()
{
    // The listeners are tied to this object as their context, so letting it go ends them together;
    // does nothing when it is already null.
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
