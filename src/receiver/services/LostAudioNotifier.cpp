/*
 * Shows one desktop notification per lost-audio warning while the window is out of sight, and
 * brings the window forward on a click.
 */
#include "LostAudioNotifier.h"

#include "platform/app/IMainWindow.h"
#include "platform/app/INotifier.h"
#include "receiver/NewsroomPreferences.h"

LostAudioNotifier::LostAudioNotifier(IMainWindow& window, INotifier& notifier)
    : _window(window), _notifier(notifier)
{
}

void LostAudioNotifier::warningRaised(const QString& userName)
{
    if (_raised)
        return;
    // Set before the other checks, so a warning that came up in a visible window is not notified
    // later, until it is cleared and raised again.
    _raised = true;
    if (!NewsroomPreferences::lostAudioNotification())
        return;
    if (_window.isVisible() && !_window.isMinimized())
        return;
    // The click handler holds the window, not this object, so only the window must still exist
    // then.
    IMainWindow* window = &_window;
    _notifier.notify(TITLE, message(userName), [window] {
        window->show();
        window->activate();
    });
}

void LostAudioNotifier::warningCleared()
{
    _raised = false;
}

QString LostAudioNotifier::message(const QString& userName)
{
    const QString who =
        userName.trimmed().isEmpty() ? QStringLiteral("The reporter on air") : userName.trimmed();
    return who + QStringLiteral(" went silent: no audio is coming in.");
}
