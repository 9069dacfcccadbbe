#pragma once

#include "receiver/events/SystemTrayServiceEvent.h"
#include "receiver/interfaces/ISystemTrayService.h"
#include "shared/interfaces/EventDispatcher.h"

#include <QStringList>

// A tray that records what it was asked to show or do; its menu's events are raised with
// dispatchEvent.
class FakeTrayService final : public EventDispatcher, public ISystemTrayService
{
public:
    void showNotification(const QString& title, const QString& message) override
    {
        calls << title + QStringLiteral(": ") + message;
    }
    void unDock(const Event*) override { calls << QStringLiteral("unDock"); }
    void dispose() override { ++disposals; }
    void checkForUpdates() override { calls << QStringLiteral("checkForUpdates"); }
    void showApplicationVersion() override { calls << QStringLiteral("showApplicationVersion"); }
    void prepareUpdate()
    {
        dispatchEvent(SystemTrayServiceEvent(SystemTrayServiceEvent::PREPARING_UPDATE));
    }

    QStringList calls;
    int disposals = 0;
};
