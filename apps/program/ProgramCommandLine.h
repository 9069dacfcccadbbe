#pragma once

#include <QString>

#include <optional>

class QCommandLineParser;

// What either program is asked to do on its command line, beside its own options. The
// settings of AppSettings (--config, --profile, --apiBase, ...) are accepted here and read
// there.
struct ProgramCommandLine
{
    bool headless = false;
    QString user;
    QString passwordFile;
    // Window only: answer the commands of a driving script on standard input (tests,
    // screenshots), and pretend a scene graph backend fails ("default", "software", "start").
    bool testHooks = false;
    QString forcedRendererFailure;

    // The program's description, --help, --version, the options above and the settings.
    static void addOptions(QCommandLineParser& parser, const QString& description);
    // The options above from a processed parser; false with the reason on a wrong one.
    bool read(const QCommandLineParser& parser, QString* error);
};
