/*
 * Turns a JSON seed file into numbered reporter profiles, receiver logins and one client Id.
 * load() goes over the users twice: first to index them by Id, then to sort them by role, so that
 * an owner may stand later in the file than the user it owns. Users with another role are only
 * looked up as owners.
 */
#include "SandboxAccounts.h"

#include "shared/net/ORVClient.h"
#include "shared/net/ORVUser.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::Literals::StringLiterals;

double SandboxAccounts::pitchOf(int number)
{
    // The pitch repeats after 30 numbers: 1 gives 400 Hz, 30 gives 3300 Hz and 31 gives 400 Hz
    // again. Numbers start at 1.
    return 400.0 + 100.0 * ((number - 1) % 30);
}

std::optional<SandboxAccounts> SandboxAccounts::load(const QString& seedFile, QString* error)
{
    auto fail = [error](const QString& text) -> std::optional<SandboxAccounts> {
        if (error)
            *error = text;
        return std::nullopt;
    };
    QFile file(seedFile);
    if (!file.open(QIODevice::ReadOnly))
        return fail(u"cannot read the seed %1: %2"_s.arg(seedFile, file.errorString()));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!document.isObject())
        return fail(
            u"the seed %1 is not a JSON object: %2"_s.arg(seedFile, parseError.errorString()));
    // A missing "users" array reads as an empty one, so load() then succeeds with no accounts.
    const QJsonArray users = document.object().value(u"users"_s).toArray();
    QHash<QString, QJsonObject> byId;
    for (const QJsonValue& value : users)
        byId.insert(value.toObject().value(u"Id"_s).toString(), value.toObject());
    auto clientIdOf = [&](const ORVUser& user) {
        const auto it = byId.constFind(user.OwnedBy());
        // When the owner is not among the users, its raw OwnedBy value serves as the client Id.
        return it == byId.cend() ? user.OwnedBy() : ORVClient(*it).Id();
    };

    SandboxAccounts accounts;
    for (const QJsonValue& value : users) {
        const QJsonObject object = value.toObject();
        const QString role = object.value(u"Role"_s).toString();
        const ORVUser user(object);
        if (role == u"User"_s) {
            // Counts reporters only, so receivers in between leave no gaps in the numbering.
            const int number = int(accounts.reporters.size()) + 1;
            accounts.reporters << ReporterProfile{number, user.Id(), user.Name(), clientIdOf(user),
                                                  pitchOf(number)};
        } else if (role == u"Receiver"_s) {
            accounts.receivers << Login{object.value(u"Username"_s).toString(),
                                        object.value(u"Password"_s).toString(), user.Name(),
                                        user.IsPrimaryReceiver()};
            if (accounts.clientId.isEmpty())
                accounts.clientId = clientIdOf(user);
        }
    }
    // With no client Id from a receiver, the first reporter's is used.
    if (accounts.clientId.isEmpty() && !accounts.reporters.isEmpty())
        accounts.clientId = accounts.reporters.first().clientId;
    return accounts;
}
