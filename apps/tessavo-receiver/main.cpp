#include "HeadlessReceiver.h"
#include "ReceiverCommandLine.h"

#include "platform/app/AppSettings.h"
#include "platform/app/ApplicationVersion.h"
#include "platform/app/SingleInstance.h"
#include "platform/audio/SoundServerNoise.h"
#include "receiver/Globals.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tessavo"));
    // The application id selects the mode; this program is the receiver.
    QCoreApplication::setApplicationName(Globals::RECEIVER_APPLICATION_ID);
    QCoreApplication::setApplicationVersion(ApplicationVersion::text());

    QString error;
    const std::optional<ReceiverCommandLine> commandLine =
        ReceiverCommandLine::parse(QCoreApplication::arguments(), &error);
    if (!commandLine) {
        std::fprintf(stderr, "tessavo-receiver: %s\n", qPrintable(error));
        return 2;
    }
    if (!commandLine->headless) {
        std::fprintf(stderr, "tessavo-receiver: the screens come in a later version; run it "
                             "with --headless (see --help)\n");
        return 2;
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

    HeadlessReceiver receiver(*commandLine, settings);
    return receiver.run();
}
