#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <limits>
#include <optional>

// One line of the as-run log: a period on air of one reporter, or an admission or a removal.
// Times are kept in UTC and written in local time as well; figures not measured are NaN.
struct AsRunEntry
{
    static inline const QString ON_AIR = QStringLiteral("on-air");
    static inline const QString ADMITTED = QStringLiteral("admitted");
    static inline const QString REMOVED = QStringLiteral("removed");

    // How a period on air ended, or why a reporter was removed.
    static inline const QString TAKEN_OFF = QStringLiteral("taken off");
    static inline const QString LEFT = QStringLiteral("left");
    static inline const QString REMOVED_BY_DESK = QStringLiteral("removed");
    static inline const QString LOST = QStringLiteral("lost");
    static inline const QString LOGOUT = QStringLiteral("logout");
    static inline const QString RESET = QStringLiteral("reset");
    static inline const QString EXIT = QStringLiteral("exit");
    static inline const QString UNKNOWN = QStringLiteral("unknown");

    static constexpr double NONE = std::numeric_limits<double>::quiet_NaN();

    QString kind = ON_AIR;
    QString userId;
    QString userName;
    int slot = 0;
    QDateTime start; // UTC
    QDateTime end;   // UTC; invalid while open
    QString ended;
    double delayMinMs = NONE;
    double delayMedianMs = NONE;
    double delayMaxMs = NONE;
    int lostAudioWarnings = 0;
    double lostAudioSeconds = 0;
    double integratedLufs = NONE;
    double truePeakMaxDbtp = NONE;
    QString recordingFile; // the file's name, without its folder

    double durationSeconds() const;
    QJsonObject toJson() const;
    // None when the object is no entry (a kind, a user id or a start missing or of the wrong
    // type).
    static std::optional<AsRunEntry> fromJson(const QJsonObject& object);

    static QStringList csvHeader();
    // Text that a spreadsheet would run as a formula is written with a leading apostrophe.
    QStringList csvFields() const;
    static QString csvLine(const QStringList& fields);

    bool operator==(const AsRunEntry& other) const;
};
