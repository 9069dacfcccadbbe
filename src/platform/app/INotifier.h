#pragma once

#include <QString>

#include <functional>

// Pop-up notifications of the desktop.
class INotifier
{
public:
    virtual ~INotifier() = default;

    // Returns at once; onClick runs when the user clicks the notification.
    virtual void notify(const QString& title, const QString& message,
                        std::function<void()> onClick) = 0;
    // Drops the notifications still showing or waiting; their clicks no longer run.
    virtual void clear() = 0;
};
