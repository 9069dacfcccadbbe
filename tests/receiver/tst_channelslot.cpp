/*
 * Drives a ChannelSlot through its setters and checks two results: the CHANGE and UPDATE events it
 * raises, and the session log it builds up in an in-memory web API. Marking the slot on or off air
 * adds an entry. The first entry creates the log, later ones update it, and dispose() closes it.
 * Answers come in through the event loop, so most log checks wait for the stored log to match
 * instead of comparing once. Tests about resending also pass a FakeClock, which moves only when
 * told to, so that delays can be checked to the millisecond.
 */
#include "receiver/events/ChannelSlotEvent.h"
#include "receiver/models/ChannelSlot.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeWebApi.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString REPORTER_ID = u"6a1f00000000000000000401"_s;
const QString CLIENT_ID = u"6a1f00000000000000000101"_s;

// Each call makes a new user, so identity checks must compare with slot.usrUser(), not with a
// second reporter(). The client is set as an object besides its id in OwnedBy, because the
// session's Client() is compared with the user's.
ORVUserPtr reporter()
{
    auto user = std::make_shared<ORVUser>(QJsonObject{{u"Id"_s, REPORTER_ID},
                                                      {u"LegacyId"_s, 57},
                                                      {u"Name"_s, u"Ada Field"_s},
                                                      {u"OwnedBy"_s, CLIENT_ID}});
    user->setClient(
        std::make_shared<ORVClient>(QJsonObject{{u"Id"_s, CLIENT_ID}, {u"LegacyId"_s, 31}}));
    return user;
}

// These two fields are the whole entry. logHolds() compares complete arrays, so one more field in
// a stored entry, or other wording, makes it fail.
QJsonObject entry(const QString& status, const QString& description)
{
    return {{u"Status"_s, status}, {u"Description"_s, description}};
}

// setBlnActive(true) adds LIVE, setBlnActive(false) adds QUEUED, and ENDED comes only from
// dispose().
const QJsonObject LIVE = entry(u"Live"_s, u"User is live"_s);
const QJsonObject QUEUED = entry(u"Queued"_s, u"User connected to receiver"_s);
const QJsonObject ENDED = entry(u"Ended"_s, u"User is disconnected"_s);

struct Counts
{
    int change = 0;
    int update = 0;
};

// Both listeners keep a reference to counts, so it must stay in scope while the slot can still
// raise events. Events raised before this call are not counted.
void count(ChannelSlot& slot, Counts& counts)
{
    slot.addEventListener(ChannelSlotEvent::CHANGE, [&counts](const Event&) { ++counts.change; });
    slot.addEventListener(ChannelSlotEvent::UPDATE, [&counts](const Event&) { ++counts.update; });
}

} // namespace

class TestChannelSlot : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeWebApi> _web;

    FakeWebApi& api() { return *_web; }

    // Counts requests of every kind, resent ones included.
    int sessionRequests() { return static_cast<int>(api().calls.size()); }

    // The one log the web API keeps for the reporter, once its entries are these.
    bool logHolds(const QJsonArray& events, bool closed = false)
    {
        // Asking for exactly one log also catches a second creation, which a look at the entries
        // alone would miss.
        return QTest::qWaitFor([&] {
            const auto logs = api().sessionLogs();
            return logs.size() == 1 && logs[0][u"Events"_s].toArray() == events &&
                   logs[0][u"Closed"_s].toBool() == closed;
        });
    }

private slots:
    void init() { _web = std::make_unique<FakeWebApi>(); }

    // A test's own slots are already gone when this runs, so none outlives the API it was given.
    void cleanup() { _web.reset(); }

    void eventsOnlyForNewValues()
    {
        ChannelSlot slot;
        Counts counts;
        count(slot, counts);
        slot.setUsrUser(reporter());
        slot.setBlnActive(true);
        QVERIFY(slot.blnActive());
        QVERIFY(slot.blnTxActive()); // on air turns the cue on, with no event of its own
        QCOMPARE(counts.change, 1);
        slot.setBlnActive(true);
        slot.setBlnTxActive(true);
        QCOMPARE(counts.change, 1);
        // This and the first mute bring the count from 1 to 3. The second mute repeats a value and
        // adds nothing.
        slot.setBlnTxActive(false);
        slot.setBlnMute(true);
        slot.setBlnMute(true);
        QCOMPARE(counts.change, 3);
        // With nothing measured the delay is -1. Going to 0.25 and back to -1 makes two UPDATE
        // events; the repeated 0.25 makes none, and CHANGE stays at 3.
        QCOMPARE(slot.numDelay(), -1.0);
        slot.setNumDelay(0.25);
        slot.setNumDelay(0.25);
        slot.setNumDelay(-1);
        QCOMPARE(counts.update, 2);
        QCOMPARE(counts.change, 3);
    }

    void emptySlotKeepsCueAndMuteOff()
    {
        ChannelSlot slot(&api());
        Counts counts;
        count(slot, counts);
        // With no user in the slot both setters are ignored: the flags stay off and no event is
        // raised.
        slot.setBlnTxActive(true);
        slot.setBlnMute(true);
        QVERIFY(!slot.blnTxActive());
        QVERIFY(!slot.blnMute());
        QCOMPARE(counts.change, 0);
        slot.setBlnActive(false); // nobody to log
        QVERIFY(api().calls.isEmpty());
    }

    void receiverKeepsTheSessionLog()
    {
        ChannelSlot slot(&api());
        slot.setUsrUser(reporter());
        slot.setBlnActive(true);
        QVERIFY(logHolds({LIVE}));
        const FakeWebApi::Call create = api().calls.constFirst();
        QCOMPARE(create.operation, u"create"_s);
        QCOMPARE(create.model, u"sessionlog"_s);
        QCOMPARE(create.params[u"User"_s].toString(), REPORTER_ID); // RawId, not 57
        QCOMPARE(create.params[u"Client"_s].toString(), CLIENT_ID);
        // The log can be stored before the slot has handled the answer, so the session object
        // needs a wait of its own.
        QTRY_VERIFY(slot.objSession());
        QCOMPARE(slot.objSession()->User(), slot.usrUser());
        QCOMPARE(slot.objSession()->Client(), slot.usrUser()->Client());

        slot.setBlnActive(true); // marked again: a second entry, no change
        QVERIFY(logHolds({LIVE, LIVE}));
        slot.setBlnActive(false);
        QVERIFY(logHolds({LIVE, LIVE, QUEUED}));
        // Sends the log again without adding an entry. It is the fourth request, after one
        // creation and the updates for the second LIVE and for QUEUED.
        slot.updateSession();
        QTRY_COMPARE(sessionRequests(), 4);
        QVERIFY(logHolds({LIVE, LIVE, QUEUED}));

        Counts counts;
        count(slot, counts);
        slot.dispose();
        QVERIFY(!slot.objSession());
        QVERIFY(logHolds({LIVE, LIVE, QUEUED, ENDED}, true));
        // The request carries Closed as text, while logHolds() reads it from the stored log as a
        // bool.
        QCOMPARE(api().calls.constLast().params[u"Closed"_s].toString(), u"true"_s);
        slot.setBlnMute(true);
        QCOMPARE(counts.change, 0); // listeners are gone
        QCOMPARE(sessionRequests(), 5);
    }

    void unmarkedSlotPostsNothing()
    {
        auto slot = std::make_unique<ChannelSlot>(&api());
        slot->setUsrUser(reporter());
        // The cue alone marks no entry. Without one there is no log, so neither updateSession()
        // nor dispose() has anything to send, not even "Ended".
        slot->setBlnTxActive(true);
        slot->updateSession();
        slot->dispose();
        slot.reset();
        QVERIFY(api().calls.isEmpty());
    }

    void entriesMarkedWhileCreatingJoinTheOneLog()
    {
        ChannelSlot slot(&api());
        slot.setUsrUser(reporter());
        api().holdAnswers(true);
        slot.setBlnActive(true);
        slot.setBlnActive(false);
        slot.setBlnActive(true);
        QTRY_COMPARE(api().heldAnswerCount(), 1);
        QCOMPARE(sessionRequests(), 1); // one creation, however often it is marked
        // Holding is switched off first, so that an update following the released answer is not
        // held in its turn.
        api().holdAnswers(false);
        api().releaseHeldAnswers();
        QVERIFY(logHolds({LIVE, QUEUED, LIVE}));
        QCOMPARE(slot.objSession()->Events(), (QJsonArray{LIVE, QUEUED, LIVE}));
    }

    void failedCreationIsAskedAgainWithItsEntries()
    {
        ChannelSlot slot(&api());
        slot.setUsrUser(reporter());
        api().failNextAnswer(500);
        slot.setBlnActive(true);
        QTRY_COMPARE(api().delivered, 1);
        QVERIFY(api().sessionLogs().isEmpty());
        // The failed creation stored nothing, but its LIVE is kept: the second request makes the
        // log with both entries.
        slot.setBlnActive(false);
        QVERIFY(logHolds({LIVE, QUEUED}));
        QCOMPARE(sessionRequests(), 2);
    }

    // A slot that goes while its log is being made still leaves the log complete and closed,
    // every mark and "Ended" included, after the slot itself is gone.
    void disposedWhileCreatingStillClosesItsLog()
    {
        auto slot = std::make_unique<ChannelSlot>(&api());
        slot->setUsrUser(reporter());
        api().holdAnswers(true);
        slot->setBlnActive(true);
        slot->setBlnActive(false);
        QCOMPARE(api().heldAnswerCount(), 1);
        slot->dispose();
        QVERIFY(!slot->objSession());
        slot.reset();
        api().holdAnswers(false);
        api().releaseHeldAnswers();
        QVERIFY(logHolds({LIVE, QUEUED, ENDED}, true));
        // What was marked during the creation, "Ended" and the closing go out together, not as one
        // request each.
        QCOMPARE(sessionRequests(), 2); // the creation and one closing update
    }

    // Failed creates and updates are sent again after 2 s, then 4 s and so on, five times.
    void failedRequestsAreRetriedWithAGrowingDelay()
    {
        // Declared before the slot, which gets a pointer to it, so that the clock is destroyed
        // last.
        FakeClock clock;
        ChannelSlot slot(&api(), &clock);
        slot.setUsrUser(reporter());
        api().failNextAnswer(502);
        slot.setBlnActive(true);
        QTRY_COMPARE(api().delivered, 1);
        clock.advance(1999);
        QCOMPARE(sessionRequests(), 1);
        clock.advance(1);
        QVERIFY(logHolds({LIVE}));

        api().failNextAnswer(502);
        slot.setBlnActive(false);
        // Three answers so far: the failed creation, its successful retry and the failed update.
        QTRY_COMPARE(api().delivered, 3);
        // The update waits 2 s again, not 4: the success in between has reset the delay.
        clock.advance(2000);
        QVERIFY(logHolds({LIVE, QUEUED}));

        // A web API that never answers well is given up on, after the last retry.
        api().answering = false;
        slot.updateSession();
        const qint64 delays[] = {2000, 4000, 8000, 16000, 32000};
        for (const qint64 delay : delays) {
            const int before = sessionRequests();
            // Each resend has a new handle, so the latest one is read on every pass.
            api().fail(api().lastHandle, 502);
            clock.advance(delay - 1);
            QCOMPARE(sessionRequests(), before);
            clock.advance(1);
            QCOMPARE(sessionRequests(), before + 1);
        }
        // The sixth failure, after the first sending and five retries. An hour on the clock then
        // brings no further request.
        api().fail(api().lastHandle, 502);
        const int last = sessionRequests();
        clock.advance(3600000);
        QCOMPARE(sessionRequests(), last);
    }

    // A create whose answer was lost (a time-out) goes again under the same key: the web API
    // keeps one log, which ends closed.
    void aCreateWhoseAnswerWasLostMakesOneLog()
    {
        FakeClock clock;
        ChannelSlot slot(&api(), &clock);
        slot.setUsrUser(reporter());
        // The API stores the log but the slot never hears of it, so to the slot the creation is
        // still open.
        api().loseNextAnswer();
        slot.setBlnActive(true);
        QTRY_COMPARE(api().delivered, 1);
        QCOMPARE(api().sessionLogs().size(), 1);
        clock.advance(2000);
        QTRY_VERIFY(slot.objSession());
        slot.dispose();
        QVERIFY(logHolds({LIVE, ENDED}, true));
        QCOMPARE(api().callsOf(u"create"_s).size(), 2);
    }

    void remoteSlotsNeverTouchTheWebApi()
    {
        // The user is set and the slot is marked, so only the absent web API keeps a log from
        // being made.
        ChannelSlot slot; // no web API to use
        slot.setUsrUser(reporter());
        slot.setBlnActive(true);
        slot.setBlnActive(false);
        slot.updateSession();
        slot.dispose();
        QVERIFY(!slot.objSession());
        QVERIFY(api().calls.isEmpty());
    }
};

// A core application without a GUI is enough: the waits need its event loop, but no display.
QTEST_GUILESS_MAIN(TestChannelSlot)
#include "tst_channelslot.moc"
