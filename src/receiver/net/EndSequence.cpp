/*
 * Walks the end of a run through its stages and tells the result when all that is awaited has come
 * or the time is up. begin() starts the first removal, onOpen() sends off the next user, and
 * onRemoved() moves on when the last is gone. From then on check() decides, and finish() tells the
 * events for the goal in force at that moment. onServerGone() and onBound() cut short what can no
 * longer be waited for. Goal and stage are kept apart, so a logout can become a shutdown without
 * starting over.
 */
#include "EndSequence.h"

#include "platform/time/Clock.h"
#include "platform/time/Timer.h"
#include "receiver/events/ConnectionEvent.h"
#include "receiver/models/SessionLogWriter.h"
#include "receiver/net/ReceiverConnectionBase.h"

#include <QStringList>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

EndSequence::EndSequence(Clock& clock, Links links)
    : _clock(clock), _links(std::move(links)), _tmrBound(clock.createTimer(BOUND_MS, false)),
      _tmrCheck(clock.createTimer(0, false))
{
    _tmrBound->setCallback([this] { onBound(); });
    _tmrCheck->setCallback([this] { check(); });
}

EndSequence::~EndSequence()
{
    // The settled handlers capture this, so they must be cleared before the object goes.
    stop();
}

void EndSequence::moveTo(Stage next)
{
    // Entering the same stage twice fails as well, so callers check the stage first.
    Q_ASSERT_X(next > _stage, "EndSequence", "an end goes only forward");
    _stage = next;
}

bool EndSequence::begin(Goal goal)
{
    // Goals compare by rank: ShutDown after LogOut goes on, while LogOut after ShutDown, or the
    // same goal twice, changes nothing.
    if (goal <= _goal)
        return false;
    const Goal before = std::exchange(_goal, goal);
    if (_stage == Stage::Ended) {
        // An exit after the logout has ended: nothing is left to wait for.
        Q_ASSERT(before == Goal::LogOut && goal == Goal::ShutDown);
        _links.tell(ConnectionEvent::SHUT_DOWN);
        return true;
    }
    // A server or web API that is down or frozen must not hold the operator; a shutdown
    // during a logout has a full bound of its own.
    _tmrBound->stop();
    _tmrBound->start();
    // The removals under way simply continue; finish() reads the raised goal when they are done.
    if (_stage != Stage::Running)
        return true;
    const QList<ORVUserPtr> users = _links.users();
    if (users.isEmpty()) {
        // Only the closing of the log to wait for.
        settle(Stage::Settling);
    } else if (!_links.serverConnected()) {
        // onServerGone() ignores a run that is not yet ending, so the stage is entered first.
        moveTo(Stage::Removing);
        onServerGone();
    } else {
        moveTo(Stage::Removing);
        _links.remove(users.first());
    }
    return true;
}

bool EndSequence::endAtOnce(Goal goal)
{
    if (goal <= _goal)
        return false;
    _goal = goal;
    // After an ended logout only the goal rises, since moveTo() does not accept Ended twice.
    if (_stage != Stage::Ended)
        moveTo(Stage::Ended);
    return true;
}

bool EndSequence::onOpen(bool ownCommandUnconfirmed)
{
    if (_stage != Stage::Removing)
        return false;
    // The server's OPEN, not the one our own copy shows before the server has taken it.
    if (!ownCommandUnconfirmed)
        removeNext();
    return true;
}

void EndSequence::removeNext()
{
    // Read afresh each time, so a user who has left in the meantime is not removed again.
    const QList<ORVUserPtr> users = _links.users();
    if (users.isEmpty()) {
        _removedEveryone = true;
        settle(Stage::Settling);
        return;
    }
    _links.remove(users.first());
}

void EndSequence::onRemoved()
{
    if (_stage == Stage::Removing && _links.users().isEmpty()) {
        _removedEveryone = true;
        settle(Stage::Settling);
    }
}

void EndSequence::onServerGone()
{
    if (_stage != Stage::Removing && _stage != Stage::Settling)
        return;
    // Nobody can be removed without the media server: only the session logs are waited for.
    settle(Stage::LogsOnly);
    // Logged after the move to LogsOnly, the stage in which unconfirmed writes get no warning of
    // their own.
    logLeftBehind(true);
}

void EndSequence::settle(Stage next)
{
    moveTo(next);
    _tmrCheck->stop();
    _tmrCheck->start();
}

void EndSequence::check()
{
    if (_stage != Stage::Settling && _stage != Stage::LogsOnly)
        return;
    // Without the server no write can be confirmed, so LogsOnly waits for the logs alone.
    if ((_stage == Stage::LogsOnly || _links.writesConfirmed()) && logsClosed())
        finish();
}

void EndSequence::onBound()
{
    if (_stage == Stage::Running || _stage == Stage::Ended)
        return;
    // Must come before finish(): in the Ended stage the log would also complain of unconfirmed
    // writes when the server had gone.
    logLeftBehind(false);
    finish();
}

void EndSequence::finish()
{
    moveTo(Stage::Ended);
    _tmrBound->stop();
    _tmrCheck->stop();
    if (_goal == Goal::LogOut) {
        _links.tell(ConnectionEvent::LOGGED_OUT);
        return;
    }
    _links.tell(ConnectionEvent::SHUT_DOWN);
    // A shutdown that removed two users tells SHUT_DOWN, then LOGGED_OUT. One that began with no
    // users, or that the bound cut off with a user left, tells only SHUT_DOWN.
    if (_removedEveryone)
        _links.tell(ConnectionEvent::LOGGED_OUT);
}

void EndSequence::awaitClosing(const std::shared_ptr<SessionLogWriter>& log)
{
    if (!log)
        return;
    // Held weakly, so waiting does not keep a writer alive; logsClosed() counts one that is gone
    // as closed.
    _closingLogs.push_back(log);
    log->setSettledHandler([this] { check(); });
}

bool EndSequence::logsClosed() const
{
    return std::all_of(_closingLogs.begin(), _closingLogs.end(),
                       [](const std::weak_ptr<SessionLogWriter>& closing) {
                           const auto log = closing.lock();
                           return !log || log->isSettled();
                       });
}

void EndSequence::stop()
{
    _tmrBound->stop();
    _tmrCheck->stop();
    // The writers may outlive the end; what they tell later reaches nobody.
    for (const auto& closing : _closingLogs) {
        if (const auto log = closing.lock())
            log->setSettledHandler({});
    }
}

void EndSequence::logLeftBehind(bool serverGone) const
{
    const QString what = _goal == Goal::ShutDown ? u"Shutting down"_s : u"Logging out"_s;
    QStringList left;
    for (const ORVUserPtr& user : _links.users())
        left.append(u"%1 (%2)"_s.arg(user->Name(), user->Id()));
    const QString why = serverGone ? u" (the media server connection is gone)"_s : QString();
    if (!left.isEmpty()) {
        qCWarning(lcReceiverConnection).noquote()
            << what + u" without removing: "_s + left.join(u", "_s) + why;
    } else if (_stage != Stage::LogsOnly && !_links.writesConfirmed()) {
        qCWarning(lcReceiverConnection).noquote()
            << what + u" before the media server confirmed the last removal"_s + why;
    }
    const auto open = std::count_if(_closingLogs.begin(), _closingLogs.end(),
                                    [](const std::weak_ptr<SessionLogWriter>& closing) {
                                        const auto log = closing.lock();
                                        return log && !log->isSettled();
                                    });
    // When the server has just gone the logs are still being awaited; if they stay open, the bound
    // reports them.
    if (open > 0 && !serverGone) {
        qCWarning(lcReceiverConnection).noquote()
            << what + u" before the web API confirmed the closing of %1 session log(s)"_s.arg(open);
    }
}
