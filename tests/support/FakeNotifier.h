/*
 * Collects notifications with their click handlers in a public list, so a test can read the
 * entries and call onClick itself; clear() discards the handlers too.
 */
#pragma once

#include "platform/app/INotifier.h"

#include <QList>
#include <QString>

#include <functional>

// Notifications kept instead of shown; a test runs their clicks.
struct Shown
{
    QString title;
    QString message;
    std::function<void()> onClick;
};

class FakeNotifier final : public INotifier
{
public:
    void notify(const QString& title, const QString& message,
                std::function<void()> onClick) override
    {
        shown.append({title, message, std::move(onClick)});
    }
    void clear() override { shown.clear(); }

    QList<Shown> shown;
};
