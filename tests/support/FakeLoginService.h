/*
 * Stands in for the login service in tests: logins and automatic logins are only recorded, and no
 * outcome follows by itself. The test then calls succeed() or fail(), which raises the event to
 * the listeners before returning.
 */
#pragma once

#include "shared/events/LoginEvent.h"
#include "shared/interfaces/EventDispatcher.h"
#include "shared/interfaces/ILoginService.h"

#include <QList>
#include <QPair>

// A login service that records each login and answers only when the test says.
class FakeLoginService final : public EventDispatcher, public ILoginService
{
public:
    void login(const QString& username, const QString& password) override
    {
        logins.append({username, password});
    }
    void autoLogin() override { ++autoLogins; }
    bool saveAccountInfo() const override { return _save; }
    void setSaveAccountInfo(bool save) override { _save = save; }

    void succeed() { dispatchEvent(LoginEvent(LoginEvent::SUCCESS)); }
    // Without data the value is null, and looking up a flag in it reads as false.
    void fail(QJsonValue data = {})
    {
        dispatchEvent(LoginEvent(LoginEvent::FAILED, false, std::move(data)));
    }

    QList<QPair<QString, QString>> logins;
    int autoLogins = 0;

private:
    bool _save = false;
};
