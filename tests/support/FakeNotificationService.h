#pragma once

// A desktop's notification service, as a test exports it on a private session bus: records
// every Notify as "app|icon|summary|body|actions|desktop-entry", answers it, or never when
// hanging, and sends the click of a notification.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

class FakeNotificationService final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit FakeNotificationService(QDBusConnection bus) : _bus(std::move(bus)) {}

    bool hang = false;
    QStringList received;
    QList<uint> closed;

public slots:
    uint Notify(const QString& app, uint, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int,
                const QDBusMessage& message)
    {
        received << QStringList{app,
                                icon,
                                summary,
                                body,
                                actions.join(QLatin1Char(',')),
                                hints.value(QStringLiteral("desktop-entry")).toString()}
                        .join(QLatin1Char('|'));
        if (hang) {
            message.setDelayedReply(true); // and never answer
            return 0;
        }
        return ++_lastId;
    }
    void CloseNotification(uint id) { closed << id; }

public:
    void click(uint id);

private:
    QDBusConnection _bus;
    uint _lastId = 0;
};
