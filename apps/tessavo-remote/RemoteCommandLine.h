#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the remote was asked to do on its command line. The settings of AppSettings
// (--config, --profile, --apiBase, ...) are accepted here and read there.
struct RemoteCommandLine
{
    bool headless = false;
    QString user;
    QString passwordFile;

    // Parses the arguments (the program first). --help and --version print and exit here.
    // On an error, gives none with the reason.
    static std::optional<RemoteCommandLine> parse(const QStringList& arguments, QString* error);
};
