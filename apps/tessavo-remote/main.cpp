#include "RemoteCommandLine.h"
#include "RemoteProgram.h"

#include "platform/app/AppSettings.h"
#include "platform/app/ApplicationVersion.h"
#include "platform/app/SingleInstance.h"
#include "receiver/Globals.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>
#include <cstring>
#include <memory>

Q_IMPORT_QML_PLUGIN(Tessavo_Shared_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Tessavo_Remote_ViewsPlugin)

namespace {
// Headless, and --help or --version, need no display.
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

int main(int argc, char* argv[])
{
    // Widgets only with the window: its alerts are message boxes.
    std::unique_ptr<QCoreApplication> app;
    if (needsNoWindow(argc, argv))
        app = std::make_unique<QCoreApplication>(argc, argv);
    else
        app = std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tessavo"));
    // The application id alone selects the remote mode, and with it its own profile folder.
    QCoreApplication::setApplicationName(Globals::REMOTE_APPLICATION_ID);
    QCoreApplication::setApplicationVersion(ApplicationVersion::text());

    QString error;
    const std::optional<RemoteCommandLine> commandLine =
        RemoteCommandLine::parse(QCoreApplication::arguments(), &error);
    if (!commandLine) {
        std::fprintf(stderr, "tessavo-remote: %s\n", qPrintable(error));
        return 2;
    }

    const AppSettings settings = AppSettings::load(QCoreApplication::arguments());
    if (!settings.problems().isEmpty()) {
        for (const QString& problem : settings.problems())
            std::fprintf(stderr, "tessavo-remote: %s\n", qPrintable(problem));
        return 2;
    }

    // Two copies on one profile would fight over its stores: a second start hands over.
    SingleInstance instance(QCoreApplication::applicationName(), settings.profileFolder());
    switch (instance.claim()) {
    case SingleInstance::Role::Second:
        std::fprintf(stdout,
                     "tessavo-remote: already running on the profile %s; asked it to come "
                     "forward\n",
                     qPrintable(settings.profileFolder()));
        return 0;
    case SingleInstance::Role::Failed:
        std::fprintf(stderr, "tessavo-remote: %s\n", qPrintable(instance.error()));
        return 1;
    case SingleInstance::Role::First:
        break;
    }

    // The log is the remote's output; diagnostics only when QT_LOGGING_RULES asks.
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        QLoggingCategory::setFilterRules(QStringLiteral("tessavo.*.debug=false"));

    RemoteProgram remote(*commandLine, settings, instance);
    return remote.run();
}
