#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

#include <memory>

class AppSettings;
class Clock;
class IAlertPresenter;
class IMainWindow;
class ISystemTrayService;
class IUpdateInstaller;

// Makes the tray service on a desktop system, none elsewhere.
class SystemTrayServiceFactory
{
public:
    static inline const QString DESCRIPTOR_PATH =
        QStringLiteral("versioning/RODEvazuver/version.xml");

    struct Context
    {
        Clock& clock;
        const AppSettings& settings;
        IAlertPresenter& alerts;
        // Hands the verified package to the system; the program's own when none is given.
        IUpdateInstaller* installer = nullptr;
        // The program and arguments that start this copy again after an update.
        QStringList relaunchCommand;
    };

    // icon: the application's icon; window: the main window (not owned).
    static std::unique_ptr<ISystemTrayService> createService(const QIcon& icon, IMainWindow& window,
                                                             const Context& context);
};
