#pragma once

#include "shared/net/ORVUser.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class Clock;
class SessionLogWriter;
class Timer;

// How a primary receiver's run ends, by logout or by shutdown: every field user is removed, one
// REMOVE and OPEN at a time; then the end waits until the media server has confirmed the last
// writes and the web API the session logs closed on the way. Either end is bounded, so a server
// or web API that is down or frozen never holds the operator. An exit during a logout makes it a
// shutdown; nothing else changes an end that has begun, and its event is told once.
class EndSequence
{
public:
    // The stages only go forward.
    enum class Stage
    {
        Running,  // no end has begun
        Removing, // the field users go, one at a time
        Settling, // nobody is left to remove: the last writes and the closing logs are awaited
        LogsOnly, // the media server is gone: nobody more can be removed, the logs are awaited
        Ended     // the end has been told
    };
    // Only rises.
    enum class Goal
    {
        None,
        LogOut,
        ShutDown
    };

    struct Links
    {
        // The users still connected, in order.
        std::function<QList<ORVUserPtr>()> users;
        // Starts the removal of the user (its REMOVE).
        std::function<void(const ORVUserPtr& user)> remove;
        std::function<bool()> serverConnected;
        // The media server has confirmed every write of ours.
        std::function<bool()> writesConfirmed;
        // Raises the end's event once the notification or tick being handled is over.
        std::function<void(const QString& type)> tell;
    };

    // The longest an end waits for its removals and their writes.
    static constexpr qint64 BOUND_MS = 10000;

    EndSequence(Clock& clock, Links links);
    ~EndSequence();
    EndSequence(const EndSequence&) = delete;
    EndSequence& operator=(const EndSequence&) = delete;

    Stage stage() const { return _stage; }
    Goal goal() const { return _goal; }
    bool hasBegun() const { return _stage != Stage::Running; }
    bool isRemoving() const { return _stage == Stage::Removing; }

    // A primary receiver's logout or shutdown: starts the end, or makes the logout under way a
    // shutdown. False when the end has begun with this goal or a higher one: nothing changes.
    bool begin(Goal goal);
    // Another receiver removes nobody and waits for nothing: its end is over at once, told by
    // the caller. False when it was over already with this goal or a higher one.
    bool endAtOnce(Goal goal);

    // An OPEN has come while the users are being removed: the next one goes once the server
    // has taken our own last command. False when no removal runs.
    bool onOpen(bool ownCommandUnconfirmed);
    // A user has been removed, by us or by anybody.
    void onRemoved();
    void onServerGone();
    // A write was confirmed or a log settled: the end may be ready.
    void check();
    // A closing log the end waits for. The writer may outlive the connection.
    void awaitClosing(const std::shared_ptr<SessionLogWriter>& log);
    // Disposal: no timer of the end fires any more.
    void stop();

private:
    void moveTo(Stage next);
    void removeNext();
    void settle(Stage next);
    void onBound();
    void finish();
    bool logsClosed() const;
    // Names the users who stay connected on the media server and what was not confirmed.
    void logLeftBehind(bool serverGone) const;

    Clock& _clock;
    Links _links;
    Stage _stage = Stage::Running;
    Goal _goal = Goal::None;
    // A shutdown that removed everyone tells LOGGED_OUT after SHUT_DOWN, as a logout would.
    bool _removedEveryone = false;
    std::unique_ptr<Timer> _tmrBound;
    // After what the caller writes next has gone out too.
    std::unique_ptr<Timer> _tmrCheck;
    std::vector<std::weak_ptr<SessionLogWriter>> _closingLogs;
};
