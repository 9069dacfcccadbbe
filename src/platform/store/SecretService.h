#pragma once

#include <QByteArray>
#include <QString>

// The OS secret store through QtKeychain, with every call bounded in time: a secret
// service that is absent or never answers gives Unavailable instead of a hang.
namespace SecretService {

enum class Result
{
    Ok,
    NotFound,
    Unavailable
};

Result read(const QString& service, const QString& key, int waitMs, QByteArray* data);
Result write(const QString& service, const QString& key, const QByteArray& data, int waitMs);
Result remove(const QString& service, const QString& key, int waitMs);

} // namespace SecretService
