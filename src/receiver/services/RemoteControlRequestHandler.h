#pragma once

#include "shared/net/ORVUser.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class IAlertPresenter;
class IReceiverConnection;

// What the remote-control socket does with the bytes that arrived from its client at once:
// reads them as one request, acts on it through the connection and hands back the reply, if
// there is one. What cannot be read or done is shown as an alert; nothing is answered then.
class RemoteControlRequestHandler
{
public:
    static inline const QString ALERT_MESSAGE = QStringLiteral("Message");
    static inline const QString ALERT_PARSE_ERROR = QStringLiteral("Socket data parse error");
    static inline const QString INVALID_REQUEST_FORMAT = QStringLiteral("Invalid request format");

    // Sends a reply; the reason when it cannot go out.
    using Sender = std::function<std::optional<QString>(const QJsonObject& reply)>;
    // The program's own requests beside the protocol's: the reply to one, or none when the
    // action is not one of them.
    using OwnRequests =
        std::function<std::optional<QJsonObject>(const QString& action, const QJsonObject&)>;

    // Neither is owned; both must outlive the handler.
    RemoteControlRequestHandler(IReceiverConnection& receiver, IAlertPresenter& alerts,
                                OwnRequests ownRequests = {});

    void setOwnRequests(OwnRequests ownRequests) { _ownRequests = std::move(ownRequests); }
    void handle(const QByteArray& bytes, const Sender& send);

private:
    void process(const QString& action, const QJsonObject& request, const Sender& send);
    ORVUserPtr findUser(const QJsonObject& request, QString* idText) const;
    void showAlert(const QString& title, const QString& text);

    IReceiverConnection& _receiver;
    IAlertPresenter& _alerts;
    OwnRequests _ownRequests;
};
