#pragma once

#include "ProgramStart.h"

#include "platform/app/AppSettings.h"
#include "platform/app/SingleInstance.h"

#include <QCoreApplication>
#include <QObject>
#include <QString>

#include <optional>

// main() of either program: the start, its command line, then the run without screens
// (Headless) or with the window (Windowed), which a later start on the profile brings
// forward. CommandLine::parse(arguments, error) gives the command line or none with the reason.
template <typename CommandLine, typename Headless, typename Windowed>
int runProgram(int& argc, char** argv, const char* program, const QString& applicationId)
{
    ProgramStart start(argc, argv, program, applicationId);
    QString error;
    std::optional<CommandLine> commandLine =
        CommandLine::parse(QCoreApplication::arguments(), &error);
    if (!commandLine) {
        ProgramStart::printError(error);
        return 2;
    }
    // A command that only reads the profile runs beside a copy that holds it.
    if constexpr (requires(const CommandLine& c) { c.runWithoutClaim(); }) {
        if (const std::optional<int> ended = commandLine->runWithoutClaim())
            return *ended;
    }
    commandLine->headless = start.headless(commandLine->headless);
    if (const std::optional<int> ended = start.claimProfile())
        return *ended;

    if (commandLine->headless) {
        Headless headless(*commandLine, start.settings(), start.instance());
        return headless.run();
    }
    Windowed windowed(*commandLine, start.settings());
    QObject::connect(&start.instance(), &SingleInstance::activationRequested, &start.instance(),
                     [&windowed] { windowed.activate(); });
    return windowed.run();
}
