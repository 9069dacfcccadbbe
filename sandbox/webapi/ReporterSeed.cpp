/*
 * Counts the reporters in the seed's user list and tops the list up with made-up ones until the
 * wanted number is reached. The seed file itself is only read: when a change is needed, the result
 * goes to a new file and the caller gets that path instead.
 */
#include "ReporterSeed.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

QString seedWithReporters(const QString& seedFile, const QString& folder, int count,
                          bool everyStreams)
{
    QFile committed(seedFile);
    if (!committed.open(QIODevice::ReadOnly))
        return {};
    QJsonObject seed = QJsonDocument::fromJson(committed.readAll()).object();
    QJsonArray users = seed.value(QStringLiteral("users")).toArray();
    QString client;
    int reporters = 0;
    // Turns false as soon as one reporter had to be given a permission, which forces a copy even
    // when the seed holds enough accounts.
    bool allStream = true;
    for (qsizetype i = 0; i < users.size(); ++i) {
        QJsonObject user = users.at(i).toObject();
        if (user[QStringLiteral("Role")] != QStringLiteral("User"))
            continue;
        ++reporters;
        client = user[QStringLiteral("OwnedBy")].toString();
        if (everyStreams && !user.contains(QStringLiteral("Permissions"))) {
            allStream = false;
            user.insert(QStringLiteral("Permissions"), QJsonArray{QStringLiteral("stream")});
            users.replace(i, user);
        }
    }
    if (reporters >= count && allStream)
        return seedFile;
    // Numbering goes on from the reporters found: with 2 present and a count of 5, this adds
    // bench2 to bench4 with LegacyId 1002 to 1004.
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
    // QSaveFile replaces the target only on commit, so a failed write leaves no half-written seed
    // behind.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return {};
    out.write(QJsonDocument(seed).toJson());
    return out.commit() ? path : QString();
}
