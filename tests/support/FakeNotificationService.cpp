/*
 * Sends the ActionInvoked signal with the notification's id and the action "default", as a click
 * does.
 */
#include "FakeNotificationService.h"

void FakeNotificationService::click(uint id)
{
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
    signal << id << QStringLiteral("default");
    _bus.send(signal);
}
