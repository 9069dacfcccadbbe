/*
 * Maps token digests to user ids in memory and mirrors the map to a JSON file when a path is set.
 * Issuing a token rewrites the file, while a lookup hashes the token it is given and searches the
 * map.
 */
#include "IssuedTokens.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QSaveFile>

using namespace Qt::Literals::StringLiterals;

Q_LOGGING_CATEGORY(lcIssuedTokens, "tessavo.sandbox.webapi.tokens")

bool IssuedTokens::useFile(const QString& file, QString* error)
{
    // The old map goes first, so a failed load leaves no earlier tokens behind.
    _file = file;
    _users.clear();
    QFile in(file);
    if (!in.exists())
        return true;
    if (!in.open(QIODevice::ReadOnly)) {
        *error = u"cannot read the issued tokens in %1: %2"_s.arg(file, in.errorString());
        return false;
    }
    // An existing file with no content fails here, as empty text is no JSON object; only a missing
    // file counts as empty.
    const QJsonDocument document = QJsonDocument::fromJson(in.readAll());
    if (!document.isObject()) {
        *error = u"the issued tokens in %1 are not a JSON object"_s.arg(file);
        return false;
    }
    const QJsonObject users = document.object();
    for (auto it = users.constBegin(); it != users.constEnd(); ++it)
        _users.insert(it.key(), it.value().toString());
    return true;
}

QString IssuedTokens::issue(const QString& userId)
{
    QString token;
    do {
        // Six 32-bit words are 24 random bytes, so a token has 48 hex digits.
        quint32 words[6];
        QRandomGenerator::system()->fillRange(words);
        token = QString::fromLatin1(
            QByteArray(reinterpret_cast<const char*>(words), sizeof(words)).toHex());
    } while (_users.contains(digest(token)));
    _users.insert(digest(token), userId);
    save();
    return token;
}

std::optional<QString> IssuedTokens::userOf(const QString& token) const
{
    // The map knows digests only, so the token is hashed the same way as in issue().
    const auto it = _users.constFind(digest(token));
    if (it == _users.constEnd())
        return std::nullopt;
    return *it;
}

QString IssuedTokens::digest(const QString& token)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

void IssuedTokens::save() const
{
    if (_file.isEmpty())
        return;
    QJsonObject users;
    for (auto it = _users.constBegin(); it != _users.constEnd(); ++it)
        users.insert(it.key(), it.value());
    // QSaveFile replaces the old file only on commit, so a failed write leaves the earlier tokens
    // on disk intact.
    QSaveFile out(_file);
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(QJsonDocument(users).toJson(QJsonDocument::Compact)) < 0 || !out.commit()) {
        // The tokens still work for this run; only a restart forgets them.
        qCWarning(lcIssuedTokens) << "cannot keep the issued tokens in" << _file << ":"
                                  << out.errorString();
        return;
    }
    QFile::setPermissions(_file, QFile::ReadOwner | QFile::WriteOwner);
}
