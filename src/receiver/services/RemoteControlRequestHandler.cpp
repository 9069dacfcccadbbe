#include "RemoteControlRequestHandler.h"

#include "RemoteControlLog.h"
#include "RemoteControlRequestParser.h"
#include "RemoteControlSocketService.h"

#include "receiver/interfaces/IReceiverConnection.h"
#include "shared/interfaces/IAlertPresenter.h"

#include <QJsonArray>

#include <algorithm>
#include <exception>

using namespace Qt::Literals::StringLiterals;

using Service = RemoteControlSocketService;

RemoteControlRequestHandler::RemoteControlRequestHandler(IReceiverConnection& receiver,
                                                         IAlertPresenter& alerts,
                                                         OwnRequests ownRequests)
    : _receiver(receiver), _alerts(alerts), _ownRequests(std::move(ownRequests))
{
}

void RemoteControlRequestHandler::handle(const QByteArray& bytes, const Sender& send)
{
    const RemoteControlRequestParser::Result parsed = RemoteControlRequestParser::parse(bytes);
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
        process(action.toString(), request, send);
    } catch (const std::exception& e) {
        showAlert(ALERT_PARSE_ERROR, QString::fromUtf8(e.what()));
    } catch (...) {
        showAlert(ALERT_PARSE_ERROR, u"Unknown failure"_s);
    }
}

void RemoteControlRequestHandler::process(const QString& action, const QJsonObject& request,
                                          const Sender& send)
{
    std::optional<QJsonObject> reply;
    if (action == Service::GET_CONNECTED_USERS) {
        QJsonArray users;
        for (const ORVUserPtr& user : _receiver.vConnectedUsers())
            users.append(user->toJson());
        reply =
            QJsonObject{{u"action"_s, Service::GET_CONNECTED_USERS}, {u"connected_users"_s, users}};
    } else if (action == Service::DISPLAY_MESSAGE) {
        const QJsonValue text = request.value(u"text"_s);
        if (text.isString())
            showAlert(ALERT_MESSAGE, text.toString());
    } else if (action == Service::DISCONNECT_USER || action == Service::ACTIVATE_OUTGOING_STREAM ||
               action == Service::DEACTIVATE_OUTGOING_STREAM) {
        QString idText;
        if (ORVUserPtr user = findUser(request, &idText)) {
            if (action == Service::DISCONNECT_USER)
                _receiver.disconnectUser(user);
            else if (action == Service::ACTIVATE_OUTGOING_STREAM)
                _receiver.activateOutgoingStream(user);
            else
                _receiver.deactivateOutgoingStream(user);
        } else {
            reply = QJsonObject{{u"action"_s, Service::ERROR},
                                {u"text"_s, u"User %1 not found"_s.arg(idText)}};
        }
    } else if (auto own = _ownRequests ? _ownRequests(action, request) : std::nullopt) {
        reply = std::move(own);
    } else {
        showAlert(ALERT_PARSE_ERROR, INVALID_REQUEST_FORMAT);
    }

    if (reply) {
        if (auto failure = send(*reply))
            showAlert(ALERT_PARSE_ERROR, *failure);
    }
}

ORVUserPtr RemoteControlRequestHandler::findUser(const QJsonObject& request, QString* idText) const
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

void RemoteControlRequestHandler::showAlert(const QString& title, const QString& text)
{
    _alerts.showAlert(AlertRequest{title, text});
}
