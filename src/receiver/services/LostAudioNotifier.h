#pragma once

#include <QString>

#include <functional>

class IMainWindow;

// Tells the operator through a desktop notification that the reporter on air went silent,
// when the home screen's lost-audio warning goes up while the window is hidden or minimized
// (a visible window shows the warning itself). Clicking the notification brings the window
// forward. Off when the setting says so.
class LostAudioNotifier
{
public:
    static inline const QString TITLE = QStringLiteral("Lost audio");

    // What shows a desktop notification; onClick runs when the user clicks it.
    using Notify = std::function<void(const QString& title, const QString& message,
                                      std::function<void()> onClick)>;

    LostAudioNotifier(IMainWindow& window, Notify notify);

    // The warning went up for the named reporter: one notification until it comes down.
    void warningRaised(const QString& userName);
    void warningCleared();

    static QString message(const QString& userName);

private:
    IMainWindow& _window;
    Notify _notify;
    bool _raised = false;
};
