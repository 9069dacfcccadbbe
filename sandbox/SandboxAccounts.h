#pragma once

#include "reporters/ReporterProfile.h"

#include <QList>
#include <QString>

#include <optional>

// The accounts of a web API seed file that the sandbox itself uses: the field reporters it
// simulates and the receiver accounts it tells people to log in with.
struct SandboxAccounts
{
    struct Login
    {
        QString userName;
        QString password;
        QString name;
        bool primary = false;
    };

    QList<ReporterProfile> reporters; // in seed order, numbered from 1
    QList<Login> receivers;
    QString clientId; // the Id of the receivers' organisation

    // Pitches 400, 500, ... Hz, so each reporter is told apart by ear and by analysis.
    static double pitchOf(int number);

    static std::optional<SandboxAccounts> load(const QString& seedFile, QString* error);
};
