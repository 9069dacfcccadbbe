/*
 * Turns requests of field users into web API lookups and repeats ALLOWED until each admitted user
 * acknowledges it. lookUp() keeps one entry per id in _lookups; an answer removes it and hands a
 * usable record to the owner through _links, while a failure leaves it marked for another try. One
 * timer serves both the repeated ALLOWED and the failed lookups, so it may stop only when neither
 * is left. Delayed calls check the standing command again before they write OPEN, as the channel
 * may have moved on.
 */
#include "Admission.h"

#include "platform/time/Clock.h"
#include "platform/time/Timer.h"
#include "receiver/net/ReceiverConnectionBase.h"
#include "receiver/net/WebApiAnswers.h"
#include "shared/net/ChannelProtocol.h"

#include <QJsonArray>

#include <algorithm>

using namespace ChannelProtocol;

namespace {

// Ids longer than this are the web API's own; shorter ones are legacy ids.
constexpr qsizetype LEGACY_ID_MAX_LENGTH = 8;

} // namespace

Admission::Admission(Clock& clock, const QObject& context, WebApiAnswers& api, Links links)
    : _clock(clock), _context(context), _api(api), _links(std::move(links)),
      _tmrResendAllowed(clock.createTimer(RESEND_ALLOWED_INTERVAL_MS))
{
}

Admission::~Admission() = default;

void Admission::lookUp(const QString& id, Kind kind)
{
    if (id.isEmpty())
        return;
    // A lookup under way answers every notification that comes meanwhile.
    const auto found = _lookups.constFind(id);
    // A failed entry does not stop here: it goes on to be asked again, and the insert below
    // replaces it.
    if (found != _lookups.constEnd() && !found->failed) {
        freeChannelFromSlowLookup(id);
        return;
    }
    // With four under way, a fifth is stored as failed, so underWay() does not count it and the
    // next tick with room asks it.
    if (underWay() >= LOOKUPS_AT_ONCE) {
        // Its AUTH keeps the channel until there is room.
        _lookups.insert(id, {kind, true});
        startResendTimer();
        return;
    }
    // The start time tells this try from an earlier one: if a lookup begun at 0 ms fails and is
    // asked again at 1500, the first delayed call at 2000 sees only 500 ms and does nothing; the
    // second acts at 3500.
    _lookups.insert(id, {kind, false, _clock.monotonicMs()});
    if (kind == Kind::Admit)
        _clock.callLater(LOOKUP_HOLDS_CHANNEL_MS, &_context,
                         [this, id] { freeChannelFromSlowLookup(id); });
    auto onFailure = [this, id] { onFailed(id); };
    auto onAnswer = [this, kind, id](const QJsonValue& data) {
        // Removed before the record is handed on, so a new request for this id is not taken for
        // one still under way.
        _lookups.remove(id);
        // A search by legacy id answers a list: its first record is the user.
        const QJsonObject record =
            data.isArray() ? data.toArray().at(0).toObject() : data.toObject();
        // An empty list ends here too: at(0) then gives an undefined value, which becomes an empty
        // object.
        if (record.isEmpty() || !record.contains(QStringLiteral("Permissions"))) {
            if (kind == Kind::Admit)
                holdChannelForRefusedUser(id);
            return;
        }
        _links.found(record, kind);
    };
    // An id of 8 characters is searched as a legacy id, one of 9 is fetched directly.
    if (id.size() > LEGACY_ID_MAX_LENGTH) {
        _api.findOne(QStringLiteral("user"), id, std::move(onAnswer), std::move(onFailure));
    } else {
        _api.findWhere(QStringLiteral("user"),
                       QJsonObject{{QStringLiteral("LegacyId"), id},
                                   {QStringLiteral("Role"), QStringLiteral("User")}},
                       std::move(onAnswer), std::move(onFailure));
    }
}

void Admission::onFailed(const QString& id)
{
    const auto found = _lookups.find(id);
    if (found == _lookups.end())
        return;
    // No later notification may come: the re-send tick asks again.
    qCDebug(lcReceiverConnection).noquote() << QStringLiteral("Lookup of user %1 failed").arg(id);
    found->failed = true;
    startResendTimer();
}

int Admission::underWay() const
{
    return static_cast<int>(std::count_if(_lookups.cbegin(), _lookups.cend(),
                                          [](const Lookup& lookup) { return !lookup.failed; }));
}

void Admission::freeChannelFromSlowLookup(const QString& id)
{
    const auto found = _lookups.constFind(id);
    // Only an admission holds the channel with its AUTH; a take-over has nothing to free.
    if (found == _lookups.constEnd() || found->failed || found->kind != Kind::Admit ||
        _clock.monotonicMs() - found->startedMs < LOOKUP_HOLDS_CHANNEL_MS)
        return;
    if (!stillAsked(id, Kind::Admit))
        return;
    // The answer admits the user whenever it comes; its AUTH need not stand until then.
    qCDebug(lcReceiverConnection).noquote()
        << QStringLiteral("Lookup of user %1 is slow: the channel is open meanwhile").arg(id);
    _links.write(PROPERTY_CHANNEL_CONTROL, COMMAND_OPEN);
}

void Admission::holdChannelForRefusedUser(const QString& id)
{
    // Nothing is written for the answer itself; but a standing AUTH of somebody who may not
    // stream would keep every other reporter waiting for OPEN.
    if (_refusedHoldingChannel.contains(id))
        return;
    // One delayed OPEN per id: further refusals of the same user within the 2 s add none.
    _refusedHoldingChannel.insert(id);
    _clock.callLater(LOOKUP_HOLDS_CHANNEL_MS, &_context, [this, id] {
        _refusedHoldingChannel.remove(id);
        // Another reporter's AUTH may stand by now, and OPEN would overwrite it.
        if (!stillAsked(id, Kind::Admit))
            return;
        qCDebug(lcReceiverConnection).noquote()
            << QStringLiteral("User %1 may not stream: the channel is open again").arg(id);
        _links.write(PROPERTY_CHANNEL_CONTROL, COMMAND_OPEN);
    });
}

bool Admission::stillAsked(const QString& id, Kind kind) const
{
    // Once connected, the user needs no further lookup, even if its AUTH still stands or it is
    // named on air.
    if (_links.connectedIds().contains(id))
        return false;
    if (kind == Kind::TakeOver)
        return _links.onAir() == id;
    const QString v = _links.standingCommand();
    return v.contains(COMMAND_AUTH) && parseCommand(v).userId == id;
}

bool Admission::hasFailedLookups() const
{
    return std::any_of(_lookups.cbegin(), _lookups.cend(),
                       [](const Lookup& lookup) { return lookup.failed; });
}

void Admission::retryFailedLookups()
{
    // Gathered first because lookUp() inserts into _lookups, which must not happen while this loop
    // holds an iterator into it.
    QList<std::pair<QString, Kind>> retries;
    for (auto it = _lookups.begin(); it != _lookups.end();) {
        if (!it->failed) {
            ++it;
        } else if (stillAsked(it.key(), it->kind)) {
            retries.append({it.key(), it->kind});
            ++it;
        } else {
            it = _lookups.erase(it);
        }
    }
    // lookUp() applies the bound again: with three under way and two to retry, the first is sent
    // and the second goes back to waiting.
    for (const auto& [id, kind] : std::as_const(retries))
        lookUp(id, kind);
}

void Admission::awaitAck(const ORVUserPtr& user)
{
    _vWaitingForAck.append(user);
    _tmrResendAllowed->reset();
    startResendTimer();
}

void Admission::allowAgain(const ORVUserPtr& user)
{
    const QString id = user->Id();
    _links.write(PROPERTY_CHANNEL_CONTROL, command(COMMAND_ALLOWED, id));
    // Listed once only, so that each tick writes one ALLOWED for this user however often it asks.
    const bool waiting = std::any_of(_vWaitingForAck.begin(), _vWaitingForAck.end(),
                                     [&id](const ORVUserPtr& u) { return u->Id() == id; });
    if (!waiting)
        _vWaitingForAck.append(user);
    _tmrResendAllowed->reset();
    startResendTimer();
}

void Admission::onAck(const QString& id)
{
    if (!id.isEmpty())
        _vWaitingForAck.removeIf([&id](const ORVUserPtr& user) { return user->Id() == id; });
    // Others still wait, so the timer goes on for them; otherwise it stops unless a failed lookup
    // needs it.
    if (!_vWaitingForAck.isEmpty())
        _tmrResendAllowed->restart();
    else
        stopResendIfIdle();
}

void Admission::forget(const QString& id)
{
    _vWaitingForAck.removeIf([&id](const ORVUserPtr& u) { return u->Id() == id; });
    if (_vWaitingForAck.isEmpty())
        stopResendIfIdle();
}

void Admission::stopResendIfIdle()
{
    if (_vWaitingForAck.isEmpty() && !hasFailedLookups())
        _tmrResendAllowed->stop();
}

void Admission::startResendTimer()
{
    _tmrResendAllowed->setCallback([this] { onResendTick(); });
    if (!_tmrResendAllowed->isActive())
        _tmrResendAllowed->start();
}

void Admission::onResendTick()
{
    // Iterates over a copy, so a write that leads back into onAck() or forget() cannot change the
    // list under the loop.
    const auto waiting = _vWaitingForAck;
    for (const ORVUserPtr& user : waiting)
        _links.write(PROPERTY_CHANNEL_CONTROL, command(COMMAND_ALLOWED, user->Id()));
    // At most one retry per failed lookup and tick.
    retryFailedLookups();
    stopResendIfIdle();
}

void Admission::stop()
{
    _tmrResendAllowed->stop();
    // startResendTimer() sets the callback anew at each call, so clearing it here does not prevent
    // a later start.
    _tmrResendAllowed->setCallback({});
}
