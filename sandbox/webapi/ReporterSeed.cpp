#include "ReporterSeed.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

QString seedWithReporters(const QString& seedFile, const QString& folder, int count)
{
    QFile committed(seedFile);
    if (!committed.open(QIODevice::ReadOnly))
        return {};
    QJsonObject seed = QJsonDocument::fromJson(committed.readAll()).object();
    QJsonArray users = seed.value(QStringLiteral("users")).toArray();
    QString client;
    int reporters = 0;
    for (const QJsonValue& user : std::as_const(users)) {
        if (user[QStringLiteral("Role")] == QStringLiteral("User")) {
            ++reporters;
            client = user[QStringLiteral("OwnedBy")].toString();
        }
    }
    if (reporters >= count)
        return seedFile;
    for (int i = reporters; i < count; ++i)
        users.append(
            QJsonObject{{QStringLiteral("Id"), QStringLiteral("bench%1").arg(i)},
                        {QStringLiteral("LegacyId"), 1000 + i},
                        {QStringLiteral("Role"), QStringLiteral("User")},
                        {QStringLiteral("Name"), QStringLiteral("Bench Reporter %1").arg(i)},
                        {QStringLiteral("OwnedBy"), client},
                        {QStringLiteral("Permissions"), QJsonArray{QStringLiteral("stream")}}});
    seed.insert(QStringLiteral("users"), users);
    const QString path = folder + QStringLiteral("/seed.json");
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return {};
    out.write(QJsonDocument(seed).toJson());
    return out.commit() ? path : QString();
}
