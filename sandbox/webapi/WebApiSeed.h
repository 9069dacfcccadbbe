#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The accounts, organisations and regions the sandbox web API serves, read from a JSON file:
//   {"regions": [{"Id", "HostName", ...}],
//    "users":   [{"Id", "Role", "Name", "OwnedBy", "LegacyId"?, "Properties"?, "Permissions"?,
//                 "Username"?, "Password"?}]}
// Organisations are users too (the web API serves them under "user"). A user with both
// "Username" and "Password" can sign in; neither ever leaves the sandbox in an answer.
class WebApiSeed
{
public:
    static std::optional<WebApiSeed> load(const QString& file, QString* error);
    static std::optional<WebApiSeed> parse(const QByteArray& json, QString* error);

    // The user as the web API answers with it: every member but the credentials.
    std::optional<QJsonObject> user(const QString& id) const;
    // Users whose members equal every member of where; numbers and their decimal texts match.
    QJsonArray users(const QJsonObject& where) const;
    // The user signing in with these credentials, as answered.
    std::optional<QJsonObject> signIn(const QString& identifier, const QString& password) const;
    std::optional<QJsonObject> region(const QString& id) const;
    // The user whose "Properties"."Image" is this file name, as answered.
    std::optional<QJsonObject> userWithImage(const QString& fileName) const;

    // Every region names this host; an empty host keeps the seed's own.
    void setRegionHostName(const QString& host) { _regionHostName = host; }

private:
    QList<QJsonObject> _users;
    QList<QJsonObject> _regions;
    QString _regionHostName;
};
