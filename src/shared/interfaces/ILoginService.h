#pragma once

#include "IEventDispatcher.h"

#include <QString>

// Signs the operator in; raises LoginEvent "success" (with the sign-in's data) or "failed".
class ILoginService : public virtual IEventDispatcher
{
public:
    virtual void login(const QString& username, const QString& password) = 0;
    // Logs in with the credentials kept from the last login.
    virtual void autoLogin() = 0;

    // Whether a successful login adds the account to the saved accounts.
    virtual bool saveAccountInfo() const = 0;
    virtual void setSaveAccountInfo(bool saveAccountInfo) = 0;
};
