#include "SystemTrayServiceFactory.h"

#include "SystemTrayService.h"

#include "platform/app/AppSettings.h"
#include "platform/app/ApplicationVersion.h"
#include "platform/app/DesktopNotifier.h"
#include "platform/app/PackageInstaller.h"
#include "platform/app/Relaunch.h"
#include "platform/app/Updater.h"
#include "receiver/Globals.h"
#include "shared/interfaces/IAlertPresenter.h"

#include <QCoreApplication>
#include <QDir>
#include <QSystemTrayIcon>
#include <QVersionNumber>

using namespace Qt::Literals::StringLiterals;

namespace {

AlertRequest alertFor(const UpdateDialog& dialog)
{
    AlertRequest request;
    request.title = dialog.title;
    request.text = dialog.text;
    request.buttons = dialog.buttons;
    return request;
}

// The update framework's own dialogs, shown as the application's alerts.
Updater::Dialogs dialogsThrough(IAlertPresenter& alerts)
{
    return {[&alerts](const UpdateDialog& dialog, const QObject* context, Updater::Answer answer) {
                alerts.showAlert(alertFor(dialog), context, std::move(answer));
            },
            [&alerts](const UpdateDialog& dialog, Updater::Answer answer) {
                return alerts.showProgress(alertFor(dialog), std::move(answer));
            }};
}

// Keeps the system's installer alive as long as the updater that uses it.
class InstallerKeeper final : public QObject
{
public:
    explicit InstallerKeeper(QStringList command) : installer(std::move(command)) {}
    PackageInstaller installer;
};

} // namespace

std::unique_ptr<ISystemTrayService> SystemTrayServiceFactory::createService(const QIcon& icon,
                                                                            IMainWindow& window,
                                                                            const Context& context)
{
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS)
    return nullptr;
#else
    Updater::Settings settings;
    QUrl base = context.settings.contentBase();
    // Resolving a relative URL replaces whatever follows the last slash: a base path of /content
    // would lose that part, while /content/ keeps it and gets the descriptor path appended.
    if (!base.path().endsWith(u'/'))
        base.setPath(base.path() + u'/');
    settings.descriptorUrl = base.resolved(QUrl(DESCRIPTOR_PATH));
    settings.currentVersion = QVersionNumber::fromString(ApplicationVersion::text());
    settings.caFile = context.settings.caFile();
    settings.extraKeyFile = context.settings.updateKeyFile();
    settings.downloadFolder = QDir(context.settings.profileFolder()).filePath(u"updates"_s);
    // Copied so that the lambda can run after the context is gone.
    const QStringList relaunch = context.relaunchCommand;
    settings.relaunch = [relaunch] { Relaunch::now(relaunch); };

    InstallerKeeper* keeper = nullptr;
    // This has to come before the settings are handed to the updater, since systemCommand gets a
    // pointer to their installProblem field.
    if (!context.installer)
        keeper = new InstallerKeeper(PackageInstaller::systemCommand(&settings.installProblem));
    IUpdateInstaller& installer = keeper ? keeper->installer : *context.installer;
    auto updater = std::make_unique<Updater>(context.clock, settings,
                                             dialogsThrough(context.alerts), installer);
    // As a child of the updater, the keeper is deleted by the QObject destructor, after the
    // updater's own members are gone, so the installer reference stays valid until then. An
    // installer given by the context is not owned here.
    if (keeper)
        keeper->setParent(updater.get());

    auto notifier = std::make_unique<DesktopNotifier>(QDBusConnection::sessionBus(),
                                                      QCoreApplication::applicationName(),
                                                      QCoreApplication::applicationName());
    // Taken before the move below empties notifier; moving a unique_ptr leaves the object in
    // place, so this address stays good.
    DesktopNotifier* fallbackTarget = notifier.get();

    SystemTrayService::Collaborators collaborators{window,
                                                   context.alerts,
                                                   std::move(notifier),
                                                   std::move(updater),
                                                   icon,
                                                   QSystemTrayIcon::isSystemTrayAvailable()};
    auto service = std::make_unique<SystemTrayService>(std::move(collaborators));
    SystemTrayService* raw = service.get();
    // Set last because the two need each other: the service is constructed with the notifier, and
    // only then is there a service to show the message.
    fallbackTarget->setFallback([raw](const QString& title, const QString& message) {
        raw->showTrayMessage(title, message);
    });
    return service;
#endif
}
