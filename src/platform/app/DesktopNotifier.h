#pragma once

#include "platform/app/INotifier.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>

// Notifications through the desktop's notification service on the session bus; where no
// such service answers within a second, through the fallback (the tray icon's own message).
class DesktopNotifier final : public QObject, public INotifier
{
    Q_OBJECT
public:
    static constexpr int ANSWER_TIMEOUT_MS = 1000;
    static inline const QString SERVICE = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString PATH = QStringLiteral("/org/freedesktop/Notifications");

    using Fallback = std::function<void(const QString& title, const QString& message)>;

    // applicationId names the desktop entry and the icon in the icon theme.
    DesktopNotifier(QDBusConnection bus, QString applicationName, QString applicationId,
                    QObject* parent = nullptr);
    ~DesktopNotifier() override;

    void setFallback(Fallback fallback) { _fallback = std::move(fallback); }

    void notify(const QString& title, const QString& message,
                std::function<void()> onClick) override;
    void clear() override;

private slots:
    void onActionInvoked(uint id, const QString& action);
    void onClosed(uint id, uint reason);

private:
    void close(uint id);

    QDBusConnection _bus;
    QString _applicationName;
    QString _applicationId;
    Fallback _fallback;
    QHash<uint, std::function<void()>> _clicks;
    quint64 _generation = 0; // answers to notifications of before the last clear are dropped
};
