#pragma once

#include "apps/program/ProgramCommandLine.h"

#include <QString>
#include <QStringList>

#include <optional>

// What the receiver was asked to do on its command line: the options of both programs, the
// microphone and the remote-control socket.
struct ReceiverCommandLine : ProgramCommandLine
{
    struct SocketAddress
    {
        QString address = QStringLiteral("127.0.0.1");
        int port = 0;
    };

    QString microphone; // empty: the system's default
    std::optional<SocketAddress> socket;
    // "ADDR:PORT" of the browser control page given here; empty: none (the settings, which
    // also read this option, may still name one).
    QString web;
    // --as-run-log [DAY]: print that day's as-run log (today when none) and exit.
    bool asRunLog = false;
    QString asRunLogDay;

    // Commands that only read the profile, run beside a copy that holds it: the exit code, or
    // none to go on starting.
    std::optional<int> runWithoutClaim() const;

    // Parses the arguments (the program first). --help and --version print and exit here.
    // On an error, gives none with the reason.
    static std::optional<ReceiverCommandLine> parse(const QStringList& arguments, QString* error);
    // "[ADDR:]PORT"; none for anything else.
    static std::optional<SocketAddress> parseSocket(const QString& text);
};
