#include "ProgramStart.h"

#include "platform/app/AppSettings.h"
#include "platform/app/ApplicationVersion.h"
#include "platform/app/SingleInstance.h"
#include "platform/audio/SoundServerNoise.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstdio>
#include <cstring>

namespace {
QString programName;

// A window needs a display: X11, Wayland, or a platform plugin chosen by hand.
bool displayAvailable()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

// --headless, and the options that only print (--help, --version), need no window.
bool needsNoWindow(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        for (const char* option : {"--headless", "--help", "-h", "--help-all", "--version", "-v"}) {
            if (std::strcmp(argv[i], option) == 0)
                return true;
        }
    }
    return false;
}
} // namespace

ProgramStart::ProgramStart(int& argc, char** argv, const char* program,
                           const QString& applicationId)
    : _windowed(!needsNoWindow(argc, argv) && displayAvailable())
{
    programName = QString::fromLocal8Bit(program);
    if (_windowed)
        _application = std::make_unique<QApplication>(argc, argv);
    else
        _application = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tessavo"));
    QCoreApplication::setApplicationName(applicationId);
    QCoreApplication::setApplicationVersion(ApplicationVersion::text());
}

// The claim and the settings go before the application object.
ProgramStart::~ProgramStart()
{
    _instance.reset();
    _settings.reset();
}

bool ProgramStart::headless(bool asked) const
{
    if (!asked && !_windowed)
        printError(QStringLiteral("no display: running headless"));
    return asked || !_windowed;
}

std::optional<int> ProgramStart::claimProfile()
{
    _settings = std::make_unique<AppSettings>(AppSettings::load(QCoreApplication::arguments()));
    if (!_settings->problems().isEmpty()) {
        for (const QString& problem : _settings->problems())
            printError(problem);
        return 2;
    }

    // Two copies on one profile would fight over its stores: a second start hands over.
    _instance = std::make_unique<SingleInstance>(QCoreApplication::applicationName(),
                                                 _settings->profileFolder());
    switch (_instance->claim()) {
    case SingleInstance::Role::Second:
        std::fprintf(stdout, "%s: already running on the profile %s; asked it to come forward\n",
                     qPrintable(programName), qPrintable(_settings->profileFolder()));
        return 0;
    case SingleInstance::Role::Failed:
        printError(_instance->error());
        return 1;
    case SingleInstance::Role::First:
        break;
    }

    // The log is a headless program's output; diagnostics only when QT_LOGGING_RULES asks.
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        QLoggingCategory::setFilterRules(QStringLiteral("tessavo.*.debug=false"));
    SoundServerNoise::installFilter();
    return std::nullopt;
}

void ProgramStart::printError(const QString& text)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(programName), text.toLocal8Bit().constData());
}
