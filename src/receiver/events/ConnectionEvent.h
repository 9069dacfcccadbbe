#pragma once

#include "shared/interfaces/Event.h"
#include "shared/net/ORVUser.h"

// What a connection reports about its users and its own life; list rows raise the
// bubbling intents (ACTIVATE_OUTGOING_STREAM ... DISCONNECT) with the row's user.
class ConnectionEvent : public Event
{
public:
    static inline const QString NEW_CONNECTION = QStringLiteral("newConnection");
    static inline const QString DISCONNECTED = QStringLiteral("disconnected");
    static inline const QString ACTIVATED_OUTGOING_STREAM =
        QStringLiteral("activatedOutgoingStream");
    static inline const QString DEACTIVATED_OUTGOING_STREAM =
        QStringLiteral("deactivatedOutgoingStream");
    static inline const QString LIVE_DELAY_UPDATED = QStringLiteral("liveDelayUpdated");
    static inline const QString LOGGED_OUT = QStringLiteral("loggedOut");
    static inline const QString RESET_NOW = QStringLiteral("resetNow");
    static inline const QString SHUT_DOWN = QStringLiteral("shutDown");
    static inline const QString ACTIVATE_OUTGOING_STREAM = QStringLiteral("activateOutgoingStream");
    static inline const QString DEACTIVATE_OUTGOING_STREAM =
        QStringLiteral("deactivateOutgoingStream");
    static inline const QString DEACTIVATE_INCOMING_STREAM =
        QStringLiteral("deactivateIncomingStream");
    static inline const QString ACTIVATE_INCOMING_STREAM = QStringLiteral("activateIncomingStream");
    static inline const QString DISCONNECT = QStringLiteral("disconnect");
    // A row's headphone button: preview its user, or end that preview.
    static inline const QString PREVIEW_INCOMING_STREAM = QStringLiteral("previewIncomingStream");
    static inline const QString END_PREVIEW = QStringLiteral("endPreview");
    // The connection's preview started, moved or ended; the user previewed now, or none.
    static inline const QString PREVIEW_CHANGED = QStringLiteral("previewChanged");

    // Plain events of a connection, raised as Event.
    static inline const QString CHANGE = QStringLiteral("change");
    static inline const QString STATUS_CHANGE = QStringLiteral("statusChange");

    ConnectionEvent(QString type, ORVUserPtr user);
    explicit ConnectionEvent(QString type, bool bubbles = false, QVariant data = {},
                             ORVUserPtr user = {});

    const ORVUserPtr& user() const { return _user; }
    void setUser(ORVUserPtr user) { _user = std::move(user); }

    std::unique_ptr<Event> clone() const override;

protected:
    ConnectionEvent(const ConnectionEvent&) = default;
    ConnectionEvent& operator=(const ConnectionEvent&) = default;

private:
    ORVUserPtr _user;
};
