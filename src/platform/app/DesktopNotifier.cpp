/*
 * Sends each message as an asynchronous D-Bus call and, once the service answers with an id, keeps
 * the click handler under that id until the notification closes. The service's signals arrive in
 * two slots that look the id up in the same map. clear() raises a generation counter, by which
 * answers still on their way are later recognised as outdated.
 */
#include "DesktopNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString INTERFACE = u"org.freedesktop.Notifications"_s;
const QString DEFAULT_ACTION = u"default"_s;
} // namespace

DesktopNotifier::DesktopNotifier(QDBusConnection bus, QString applicationName,
                                 QString applicationId, QObject* parent)
    : QObject(parent), _bus(std::move(bus)), _applicationName(std::move(applicationName)),
      _applicationId(std::move(applicationId))
{
    if (!_bus.isConnected())
        return;
    // The slots' parameter types must match the signals' D-Bus arguments, or nothing is delivered.
    _bus.connect(SERVICE, PATH, INTERFACE, u"ActionInvoked"_s, this,
                 SLOT(onActionInvoked(uint, QString)));
    _bus.connect(SERVICE, PATH, INTERFACE, u"NotificationClosed"_s, this,
                 SLOT(onClosed(uint, uint)));
}

DesktopNotifier::~DesktopNotifier()
{
    clear();
}

void DesktopNotifier::notify(const QString& title, const QString& message,
                             std::function<void()> onClick)
{
    if (!_bus.isConnected()) {
        if (_fallback)
            _fallback(title, message);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(SERVICE, PATH, INTERFACE, u"Notify"_s);
    const QVariantMap hints{{u"desktop-entry"_s, _applicationId}};
    // The 0 replaces no earlier notification; the -1 leaves the time on screen to the service.
    call << _applicationName << uint(0) << _applicationId << title << message
         << QStringList{DEFAULT_ACTION, u"Show"_s} << hints << int(-1);
    // A service that hangs must not stall the screen: the answer comes within a second or
    // the fallback shows the message.
    auto* watcher = new QDBusPendingCallWatcher(_bus.asyncCall(call, ANSWER_TIMEOUT_MS), this);
    const quint64 generation = _generation;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, generation, title, message, onClick = std::move(onClick)] {
                watcher->deleteLater();
                const QDBusPendingReply<uint> reply = *watcher;
                // A timeout ends up here too. After a clear() the message is no longer wanted, so
                // the fallback stays silent.
                if (reply.isError()) {
                    if (generation == _generation && _fallback)
                        _fallback(title, message);
                    return;
                }
                // The service showed it although clear() ran in the meantime; its id is known only
                // now, so it is closed here.
                if (generation != _generation)
                    return close(reply.value());
                _clicks.insert(reply.value(), onClick);
            });
}

void DesktopNotifier::clear()
{
    ++_generation;
    const QList<uint> ids = _clicks.keys();
    // Emptied before the close calls go out, so a click arriving meanwhile finds no handler.
    _clicks.clear();
    for (uint id : ids)
        close(id);
}

void DesktopNotifier::close(uint id)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(SERVICE, PATH, INTERFACE, u"CloseNotification"_s);
    call << id;
    _bus.asyncCall(call, ANSWER_TIMEOUT_MS);
}

void DesktopNotifier::onActionInvoked(uint id, const QString& action)
{
    // A copy, because the handler may call clear() and so remove its own entry while running. An
    // unknown id gives an empty function.
    const auto click = _clicks.value(id);
    if (action == DEFAULT_ACTION && click)
        click();
}

void DesktopNotifier::onClosed(uint id, uint)
{
    _clicks.remove(id);
}
