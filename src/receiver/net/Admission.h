#pragma once

#include "shared/net/ORVUser.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class Clock;
class QObject;
class Timer;
class WebApiAnswers;

// Admission of field users through the channel-control object: one user lookup per id on the
// web API, at most LOOKUPS_AT_ONCE under way, a failed one asked again while its user still
// asks; ALLOWED written again every 2 s to the admitted users until their ACK.
class Admission
{
public:
    static constexpr qint64 RESEND_ALLOWED_INTERVAL_MS = 2000;
    // User lookups under way at once, one per user.
    static constexpr int LOOKUPS_AT_ONCE = 4;
    // A lookup not answered by then frees the channel, so the next reporter can ask meanwhile.
    static constexpr qint64 LOOKUP_HOLDS_CHANNEL_MS = 2000;

    enum class Kind
    {
        Admit,   // the user asks with AUTH
        TakeOver // the user is on air, admitted by another receiver
    };

    struct Links
    {
        std::function<QStringList()> connectedIds;
        // The standing value of "strChannelControl"; empty when none.
        std::function<QString()> standingCommand;
        // The id of the user named on air; empty when none.
        std::function<QString()> onAir;
        // Writes a property of the channel-control object.
        std::function<void(const QString& key, const QVariant& value)> write;
        // A lookup has found a user record to admit or take over.
        std::function<void(const QJsonObject& record, Kind kind)> found;
    };

    // context: the owner, whose end cancels the delayed calls.
    Admission(Clock& clock, const QObject& context, WebApiAnswers& api, Links links);
    ~Admission();
    Admission(const Admission&) = delete;
    Admission& operator=(const Admission&) = delete;

    void lookUp(const QString& id, Kind kind);
    // Admitted, its ALLOWED written: it hears ALLOWED again every 2 s until its ACK.
    void awaitAck(const ORVUserPtr& user);
    // A connected user asks again (its client lost our ALLOWED): it hears it again, with no
    // second lookup.
    void allowAgain(const ORVUserPtr& user);
    // The field client heard its ALLOWED; an empty id names nobody.
    void onAck(const QString& id);
    // Removed before its ACK: nobody to allow any more.
    void forget(const QString& id);
    void stop();

private:
    struct Lookup
    {
        Kind kind;
        // Not under way (it failed, or waited for room): asked at the next re-send tick while
        // still asked for.
        bool failed = false;
        qint64 startedMs = 0;
    };

    void onFailed(const QString& id);
    // Whether the user is still asked for: its AUTH stands, or it is still named on air.
    bool stillAsked(const QString& id, Kind kind) const;
    bool hasFailedLookups() const;
    int underWay() const;
    // A slow admission lookup whose AUTH still stands: OPEN, so others can ask meanwhile.
    void freeChannelFromSlowLookup(const QString& id);
    // An AUTH whose lookup found nobody who may stream holds the channel only a moment too.
    void holdChannelForRefusedUser(const QString& id);
    void retryFailedLookups();
    void startResendTimer();
    void onResendTick();
    // Stops the re-sends once nobody waits and no lookup is to be asked again.
    void stopResendIfIdle();

    Clock& _clock;
    const QObject& _context;
    WebApiAnswers& _api;
    Links _links;
    QList<ORVUserPtr> _vWaitingForAck;
    // One lookup per user id at a time, at most LOOKUPS_AT_ONCE under way.
    QHash<QString, Lookup> _lookups;
    // Refused users whose standing AUTH is freed soon.
    QSet<QString> _refusedHoldingChannel;
    std::unique_ptr<Timer> _tmrResendAllowed;
};
