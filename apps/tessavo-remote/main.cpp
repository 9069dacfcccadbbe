#include "HeadlessRemote.h"
#include "RemoteCommandLine.h"

#include "platform/app/AppSettings.h"
#include "receiver/Globals.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tessavo"));
    // The application id alone selects the remote mode, and with it its own profile folder.
    QCoreApplication::setApplicationName(Globals::REMOTE_APPLICATION_ID);
    QCoreApplication::setApplicationVersion(QStringLiteral(TESSAVO_VERSION));

    QString error;
    const std::optional<RemoteCommandLine> commandLine =
        RemoteCommandLine::parse(QCoreApplication::arguments(), &error);
    if (!commandLine) {
        std::fprintf(stderr, "tessavo-remote: %s\n", qPrintable(error));
        return 2;
    }
    if (!commandLine->headless) {
        std::fprintf(stderr, "tessavo-remote: the screens come with the receiver's; run it "
                             "with --headless (see --help)\n");
        return 2;
    }

    const AppSettings settings = AppSettings::load(QCoreApplication::arguments());
    if (!settings.problems().isEmpty()) {
        for (const QString& problem : settings.problems())
            std::fprintf(stderr, "tessavo-remote: %s\n", qPrintable(problem));
        return 2;
    }

    // The log is the headless remote's output; diagnostics only when QT_LOGGING_RULES asks.
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        QLoggingCategory::setFilterRules(QStringLiteral("tessavo.*.debug=false"));

    HeadlessRemote remote(*commandLine, settings);
    return remote.run();
}
