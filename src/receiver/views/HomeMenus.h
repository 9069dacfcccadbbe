#pragma once

#include <QList>
#include <QString>

#include <functional>

class QObject;

// The entries of the home screen's two drop-down menus, built anew at each opening.
struct HomeMenuEntry
{
    QString text;
    bool enabled = true;

    bool operator==(const HomeMenuEntry&) const = default;
};

class HomeMenus
{
public:
    static inline const QString LOG_OUT = QStringLiteral("Log out");
    static inline const QString QUIT = QStringLiteral("Quit");
    static inline const QString BUFFER_TIME = QStringLiteral("Buffer Time");
    static inline const QString START_SOCKET = QStringLiteral("Start Remote Control Socket");
    static inline const QString STOP_SOCKET = QStringLiteral("Stop Remote Control");
    static inline const QString STOP_SOCKET_IDLE = QStringLiteral("Stop Remote Control Socket");
    static inline const QString VERSION_INFORMATION = QStringLiteral("Version information");
    static inline const QString CHECK_FOR_UPDATES = QStringLiteral("Check for updates");
    static inline const QString ADVANCED_SETTINGS = QStringLiteral("Advanced settings");
    static inline const QString AS_RUN_LOG = QStringLiteral("As-run log...");
    // Shown where the program serves the browser control page.
    static inline const QString BROWSER_CONTROL = QStringLiteral("Browser control...");

    HomeMenus() = delete;

    // ios: no "Quit" there.
    static QList<HomeMenuEntry> accountEntries(bool ios);
    // listening: the socket service's state; desktop: whether version and update entries show.
    static QList<HomeMenuEntry> moreEntries(bool listening, bool desktop);
    // Opens the entries in the window's drop-down bubble at the source (the button); a chosen
    // entry is run by choose with its text while the context lives.
    static void showDropdown(const QList<HomeMenuEntry>& entries, QObject* source, QObject* context,
                             const std::function<void(const QString&)>& choose);
};
