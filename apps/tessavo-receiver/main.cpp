#include "HeadlessReceiver.h"
#include "ReceiverCommandLine.h"
#include "WindowedReceiver.h"

#include "platform/app/AppSettings.h"
#include "platform/app/ApplicationVersion.h"
#include "platform/app/SingleInstance.h"
#include "platform/audio/SoundServerNoise.h"
#include "receiver/Globals.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {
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

int main(int argc, char* argv[])
{
    const bool windowed = !needsNoWindow(argc, argv) && displayAvailable();
    // The window's program is a widgets application, for the tray icon and its menu.
    std::unique_ptr<QCoreApplication> app;
    if (windowed)
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tessavo"));
    // The application id selects the mode; this program is the receiver.
    QCoreApplication::setApplicationName(Globals::RECEIVER_APPLICATION_ID);
    QCoreApplication::setApplicationVersion(ApplicationVersion::text());

    QString error;
    std::optional<ReceiverCommandLine> commandLine =
        ReceiverCommandLine::parse(QCoreApplication::arguments(), &error);
    if (!commandLine) {
        std::fprintf(stderr, "tessavo-receiver: %s\n", qPrintable(error));
        return 2;
    }
    if (!windowed && !commandLine->headless) {
        std::fprintf(stderr, "tessavo-receiver: no display: running headless\n");
        commandLine->headless = true;
    }

    const AppSettings settings = AppSettings::load(QCoreApplication::arguments());
    if (!settings.problems().isEmpty()) {
        for (const QString& problem : settings.problems())
            std::fprintf(stderr, "tessavo-receiver: %s\n", qPrintable(problem));
        return 2;
    }

    // Two copies on one profile would fight over its stores: a second start hands over.
    SingleInstance instance(QCoreApplication::applicationName(), settings.profileFolder());
    switch (instance.claim()) {
    case SingleInstance::Role::Second:
        std::fprintf(stdout,
                     "tessavo-receiver: already running on the profile %s; asked it to "
                     "come forward\n",
                     qPrintable(settings.profileFolder()));
        return 0;
    case SingleInstance::Role::Failed:
        std::fprintf(stderr, "tessavo-receiver: %s\n", qPrintable(instance.error()));
        return 1;
    case SingleInstance::Role::First:
        break;
    }

    // The log is the headless receiver's output; diagnostics only when QT_LOGGING_RULES asks.
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        QLoggingCategory::setFilterRules(QStringLiteral("tessavo.*.debug=false"));
    SoundServerNoise::installFilter();

    if (commandLine->headless) {
        HeadlessReceiver receiver(*commandLine, settings);
        return receiver.run();
    }
    WindowedReceiver receiver(*commandLine, settings);
    QObject::connect(&instance, &SingleInstance::activationRequested, &instance,
                     [&receiver] { receiver.activate(); });
    return receiver.run();
}
