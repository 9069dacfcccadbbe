#pragma once

#include "apps/program/ProgramCommandLine.h"

#include <QStringList>

#include <optional>

// What the remote was asked to do on its command line: the options of both programs.
struct RemoteCommandLine : ProgramCommandLine
{
    // Parses the arguments (the program first). --help and --version print and exit here.
    // On an error, gives none with the reason.
    static std::optional<RemoteCommandLine> parse(const QStringList& arguments, QString* error);
};
