#pragma once

#include "shared/net/ORVUser.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ChannelSlot;
class Clock;
class IAlertPresenter;
class IRemoteSharedObject;
class Timer;
struct SharedObjectChange;

// The keep-alive with the field users: the receiver's own keep-alive every 15 s, the users
// whose keep-alive has grown older than the time-out taken off with an alert, and the slots'
// marks of how long their users have been silent. Field keep-alives are judged only while the
// server answers ours, and their ages count from when it answered at the earliest: time
// without the server is nobody's silence.
class KeepAliveWatch
{
public:
    static constexpr int INTERVAL_SECONDS = 15;
    // How often the slots' contact with their field clients is looked at.
    static constexpr qint64 CONTACT_INTERVAL_MS = 1000;
    static constexpr qint64 ALERT_AUTO_CLOSE_MS = 15000;
    static inline const QString CONNECTION_FAILURE_TITLE = QStringLiteral("Connection failure");
    static inline const QString LOST_CONNECTION_TEXT = QStringLiteral("Lost connection to ");

    struct Links
    {
        // The channel-control object as joined now; null before the first join.
        std::function<IRemoteSharedObject*()> channelControl;
        std::function<bool()> controlConnected;
        std::function<QList<ORVUserPtr>()> users;
        std::function<QList<std::shared_ptr<ChannelSlot>>()> channelSlots;
        // Writes a property of the channel-control object.
        std::function<void(const QString& key, const QVariant& value)> write;
        // Takes off a user whose keep-alive is too old.
        std::function<void(const ORVUserPtr& user)> lost;
    };

    KeepAliveWatch(Clock& clock, IAlertPresenter& alerts, Links links);
    ~KeepAliveWatch();
    KeepAliveWatch(const KeepAliveWatch&) = delete;
    KeepAliveWatch& operator=(const KeepAliveWatch&) = delete;

    // At every admission: a keep-alive at once, the next in a full period.
    void start();
    // The shared objects have been joined; after the first join a server that comes back
    // starts the ages anew.
    void joined(bool again);
    void onSync(const QList<SharedObjectChange>& changes);
    void stop();

private:
    void send();
    void onTick();
    void onContactTick();
    // The server answers our keep-alives, so those of the field clients can be judged.
    bool canJudge() const;
    // Whether the server answers; logs when that changes.
    bool serverAnswers();
    // Milliseconds since the user's last keep-alive, counted from when the server answered
    // at the earliest; none when the user gives no time.
    std::optional<double> ageMs(const ORVUserPtr& user, qint64 now) const;

    Clock& _clock;
    IAlertPresenter& _alerts;
    Links _links;
    std::unique_ptr<Timer> _tmrSendKeepAlive;
    std::unique_ptr<Timer> _tmrContact;
    QString _strLastKeepAlive;
    int _numUnconfirmed = 0;
    bool _blnServerAnswering = true;
    bool _blnRestartAgesAtNextSync = false;
    qint64 _numAgesFrom = 0;
};
