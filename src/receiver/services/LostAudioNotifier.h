#pragma once

#include <QString>

class IMainWindow;
class INotifier;

// Tells the operator through a desktop notification that the reporter on air went silent,
// when the home screen's lost-audio warning goes up while the window is hidden or minimized
// (a visible window shows the warning itself). Clicking the notification brings the window
// forward. Off when the setting says so.
class LostAudioNotifier
{
public:
    static inline const QString TITLE = QStringLiteral("Lost audio");

    LostAudioNotifier(IMainWindow& window, INotifier& notifier);

    // The warning went up for the named reporter: one notification until it comes down.
    void warningRaised(const QString& userName);
    void warningCleared();

    static QString message(const QString& userName);

private:
    IMainWindow& _window;
    INotifier& _notifier;
    bool _raised = false;
};
