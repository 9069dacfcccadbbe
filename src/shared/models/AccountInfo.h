#pragma once

#include <QString>

// One account saved on this machine. It has no text form: the password must not reach a log.
struct AccountInfo
{
    AccountInfo(QString name, QString password)
        : name(std::move(name)), password(std::move(password))
    {
    }

    QString name; // the user name as typed at login
    QString password;

    bool operator==(const AccountInfo&) const = default;
};
