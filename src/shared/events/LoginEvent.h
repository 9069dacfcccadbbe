#pragma once

#include "shared/interfaces/Event.h"

#include <QJsonValue>

// The outcome of a login, and the home screens' bubbling request to log out.
class LoginEvent : public Event
{
public:
    static inline const QString SUCCESS = QStringLiteral("success");
    static inline const QString FAILED = QStringLiteral("failed");
    static inline const QString DO_LOGOUT = QStringLiteral("doLogout");

    explicit LoginEvent(QString type, bool bubbles = false, QJsonValue objData = {});

    // For "success", the sign-in's data; its "User" is the user's web API object. For
    // "failed", "refused" (the service turned the account down) and "status" (the web API's
    // HTTP status, 0 when no answer came).
    const QJsonValue& objData() const { return _objData; }
    static inline const QString FAILED_REFUSED = QStringLiteral("refused");
    static inline const QString FAILED_STATUS = QStringLiteral("status");

    std::unique_ptr<Event> clone() const override;

protected:
    LoginEvent(const LoginEvent&) = default;
    LoginEvent& operator=(const LoginEvent&) = default;

private:
    QJsonValue _objData;
};
