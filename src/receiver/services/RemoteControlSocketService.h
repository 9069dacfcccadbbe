#pragma once

#include "RemoteControlRequestHandler.h"

#include "shared/interfaces/EventDispatcher.h"
#include "shared/net/ORVUser.h"

#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class IAlertPresenter;
class IReceiverConnection;
class QObject;
class TcpConnection;
class TcpServer;

// The TCP service through which outside software lists the connected field users, shows a
// message, disconnects users and switches their cue, and hears of every connection,
// disconnection and cue change. One client at a time; requests come in as plain JSON,
// replies and notifications go out as length-prefixed JSON.
class RemoteControlSocketService final : public EventDispatcher
{
public:
    static inline const QString GET_CONNECTED_USERS = QStringLiteral("get-connected-users");
    static inline const QString DISPLAY_MESSAGE = QStringLiteral("display-message");
    static inline const QString DISCONNECT_USER = QStringLiteral("disconnect-user");
    static inline const QString ACTIVATE_OUTGOING_STREAM =
        QStringLiteral("activate-outgoing-stream");
    static inline const QString DEACTIVATE_OUTGOING_STREAM =
        QStringLiteral("deactivate-outgoing-stream");
    static inline const QString NOTIFY_NEW_CONNECTION = QStringLiteral("notify-new-connection");
    static inline const QString NOTIFY_DISCONNECTED = QStringLiteral("notify-disconnected");
    static inline const QString NOTIFY_OUTGOING_STREAM_ACTIVATED =
        QStringLiteral("notify-outgoing-stream-activated");
    static inline const QString NOTIFY_OUTGOING_STREAM_DEACTIVATED =
        QStringLiteral("notify-outgoing-stream-deactivated");
    static inline const QString ERROR = QStringLiteral("error");

    // Raised whenever the listening or client state may have changed.
    static inline const QString CHANGE = QStringLiteral("change");

    static inline const QString STATUS_DISABLED = QStringLiteral("disabled");
    static inline const QString DEFAULT_ADDRESS = QStringLiteral("127.0.0.1");

    // An idle service for the connection; neither is owned, and both must outlive it.
    RemoteControlSocketService(IReceiverConnection& receiver, IAlertPresenter& alerts);
    ~RemoteControlSocketService() override;

    // The program's own requests beside the protocol's (the receiver's "get-loudness").
    void setOwnRequests(RemoteControlRequestHandler::OwnRequests requests);

    // Closes everything, then listens on the IPv4 address and port (0: one the system picks).
    // False, with the reason, when the socket cannot be bound; the service is then idle.
    bool listen(int port = 0, const QString& address = DEFAULT_ADDRESS, QString* error = nullptr);
    void closeSockets();

    QString status() const;
    bool isListening() const;
    bool isConnected() const;

    void notifyOfNewConnection(const ORVUserPtr& user);
    void notifyUserDisconnected(const ORVUserPtr& user);
    void notifyOutgoingStreamActivated(const ORVUserPtr& user);
    void notifyOutgoingStreamDeactivated(const ORVUserPtr& user);
    void sendMessageToClient(const QString& text);

private:
    void acceptClient(std::unique_ptr<TcpConnection> client);
    void dropReplacedClient(TcpConnection* client);
    void onClientData();
    void onClientClosed();
    // Sends one message to the current client; the reason when it cannot go out.
    std::optional<QString> send(const QJsonObject& message);
    void notify(const QString& action, const ORVUserPtr& user);
    void followReceiver();
    void unfollowReceiver();
    void showAlert(const QString& title, const QString& text);
    void raiseChange();

    IReceiverConnection& _receiver;
    IAlertPresenter& _alerts;
    RemoteControlRequestHandler _requests;
    std::unique_ptr<TcpServer> _server;
    std::unique_ptr<TcpConnection> _clientSocket;
    // Clients that another one took over: left open, unheard, until they close.
    std::vector<std::unique_ptr<TcpConnection>> _replacedClients;
    // The context of the listeners on the connection while the service listens.
    std::unique_ptr<QObject> _following;
};
