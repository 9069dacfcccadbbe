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

    // For "success", the sign-in's data; its "User" is the user's web API object.
    const QJsonValue& objData() const { return _objData; }

    std::unique_ptr<Event> clone() const override;

protected:
    LoginEvent(const LoginEvent&) = default;
    LoginEvent& operator=(const LoginEvent&) = default;

private:
    QJsonValue _objData;
};
