#include "platform/time/FakeClock.h"
#include "receiver/events/ChannelSlotEvent.h"
#include "receiver/models/ChannelSlot.h"
#include "shared/net/APIClient.h"
#include "tests/support/SandboxWebApiFixture.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

ORVUserPtr reporter()
{
    auto user =
        std::make_shared<ORVUser>(QJsonObject{{u"Id"_s, SandboxWebApiFixture::REPORTER_ID},
                                              {u"LegacyId"_s, 57},
                                              {u"Name"_s, u"Ada Field"_s},
                                              {u"OwnedBy"_s, SandboxWebApiFixture::CLIENT_ID}});
    user->setClient(std::make_shared<ORVClient>(
        QJsonObject{{u"Id"_s, SandboxWebApiFixture::CLIENT_ID}, {u"LegacyId"_s, 31}}));
    return user;
}

QJsonObject entry(const QString& status, const QString& description)
{
    return {{u"Status"_s, status}, {u"Description"_s, description}};
}

const QJsonObject LIVE = entry(u"Live"_s, u"User is live"_s);
const QJsonObject QUEUED = entry(u"Queued"_s, u"User connected to receiver"_s);
const QJsonObject ENDED = entry(u"Ended"_s, u"User is disconnected"_s);

struct Counts
{
    int change = 0;
    int update = 0;
};

void count(ChannelSlot& slot, Counts& counts)
{
    slot.addEventListener(ChannelSlotEvent::CHANGE, [&counts](const Event&) { ++counts.change; });
    slot.addEventListener(ChannelSlotEvent::UPDATE, [&counts](const Event&) { ++counts.update; });
}

} // namespace

class TestChannelSlot : public QObject
{
    Q_OBJECT

    SandboxWebApiFixture _sandbox;
    FakeClock _clock;

    SandboxWebApi& api() { return _sandbox.api(); }

    int sessionRequests()
    {
        int n = 0;
        for (const WebApiRequest& r : api().requests())
            n += r.segments.value(0) == u"sessionlog"_s;
        return n;
    }

    // The one log the sandbox keeps for the reporter, once its entries are these.
    bool logHolds(const QJsonArray& events, bool closed = false)
    {
        return QTest::qWaitFor([&] {
            const auto& logs = api().sessionLogs();
            return logs.size() == 1 && logs[0][u"Events"_s].toArray() == events &&
                   logs[0][u"Closed"_s].toBool() == closed;
        });
    }

private slots:
    void init()
    {
        // A fresh service per test.
        QVERIFY2(_sandbox.start(), qPrintable(api().errorString()));
        APIClient::configure(_clock, _sandbox.clientSettings());
        bool signedIn = false;
        APIClient::getInstance().addEventListener(APIClientEvent::LOGIN_COMPLETED,
                                                  [&](const Event&) { signedIn = true; });
        APIClient::getInstance().login(SandboxWebApiFixture::PRIMARY_USERNAME,
                                       SandboxWebApiFixture::PRIMARY_PASSWORD);
        QTRY_VERIFY(signedIn);
        APIClient::getInstance().removeEventListeners();
        api().clearRequests();
    }

    void cleanup()
    {
        api().releaseHeldAnswers();
        api().holdNextAnswers(0);
        APIClient::releaseInstance();
    }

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
        slot.setBlnTxActive(false);
        slot.setBlnMute(true);
        slot.setBlnMute(true);
        QCOMPARE(counts.change, 3);
        QCOMPARE(slot.numDelay(), -1.0);
        slot.setNumDelay(0.25);
        slot.setNumDelay(0.25);
        slot.setNumDelay(-1);
        QCOMPARE(counts.update, 2);
        QCOMPARE(counts.change, 3);
    }

    void emptySlotKeepsCueAndMuteOff()
    {
        ChannelSlot slot(true);
        Counts counts;
        count(slot, counts);
        slot.setBlnTxActive(true);
        slot.setBlnMute(true);
        QVERIFY(!slot.blnTxActive());
        QVERIFY(!slot.blnMute());
        QCOMPARE(counts.change, 0);
        slot.setBlnActive(false); // nobody to log
        QVERIFY(APIClient::getInstance().pool().active().isEmpty());
    }

    void receiverKeepsTheSessionLog()
    {
        ChannelSlot slot(true);
        slot.setUsrUser(reporter());
        slot.setBlnActive(true);
        QVERIFY(logHolds({LIVE}));
        const WebApiRequest create = api().requests().constFirst();
        QCOMPARE(create.path, u"/sessionlog"_s);
        QCOMPARE(create.field(u"User"_s), SandboxWebApiFixture::REPORTER_ID); // RawId, not 57
        QCOMPARE(create.field(u"Client"_s), SandboxWebApiFixture::CLIENT_ID);
        QTRY_VERIFY(slot.objSession());
        QCOMPARE(slot.objSession()->User(), slot.usrUser());
        QCOMPARE(slot.objSession()->Client(), slot.usrUser()->Client());

        slot.setBlnActive(true); // marked again: a second entry, no change
        QVERIFY(logHolds({LIVE, LIVE}));
        slot.setBlnActive(false);
        QVERIFY(logHolds({LIVE, LIVE, QUEUED}));
        slot.updateSession();
        QTRY_COMPARE(sessionRequests(), 4);
        QVERIFY(logHolds({LIVE, LIVE, QUEUED}));

        Counts counts;
        count(slot, counts);
        slot.dispose();
        QVERIFY(!slot.objSession());
        QVERIFY(logHolds({LIVE, LIVE, QUEUED, ENDED}, true));
        QCOMPARE(api().requests().constLast().field(u"Closed"_s), u"true"_s);
        slot.setBlnMute(true);
        QCOMPARE(counts.change, 0); // listeners are gone
        QCOMPARE(sessionRequests(), 5);
    }

    void unmarkedSlotPostsNothing()
    {
        auto slot = std::make_unique<ChannelSlot>(true);
        slot->setUsrUser(reporter());
        slot->setBlnTxActive(true);
        slot->updateSession();
        slot->dispose();
        slot.reset();
        QVERIFY(APIClient::getInstance().pool().active().isEmpty());
    }

    void entriesMarkedWhileCreatingJoinTheOneLog()
    {
        ChannelSlot slot(true);
        slot.setUsrUser(reporter());
        api().holdNextAnswers(1);
        slot.setBlnActive(true);
        slot.setBlnActive(false);
        slot.setBlnActive(true);
        QTRY_COMPARE(api().heldAnswerCount(), 1);
        QCOMPARE(sessionRequests(), 1); // one creation, however often it is marked
        api().releaseHeldAnswers();
        QVERIFY(logHolds({LIVE, QUEUED, LIVE}));
        QCOMPARE(slot.objSession()->Events(), (QJsonArray{LIVE, QUEUED, LIVE}));
    }

    void failedCreationIsAskedAgainWithItsEntries()
    {
        ChannelSlot slot(true);
        slot.setUsrUser(reporter());
        api().scriptNextAnswer(500, "{}");
        slot.setBlnActive(true);
        QTRY_VERIFY(APIClient::getInstance().pool().active().isEmpty());
        QVERIFY(api().sessionLogs().isEmpty());
        slot.setBlnActive(false);
        QVERIFY(logHolds({LIVE, QUEUED}));
        QCOMPARE(sessionRequests(), 2);
    }

    void disposedWhileCreatingIgnoresTheAnswer()
    {
        ChannelSlot slot(true);
        slot.setUsrUser(reporter());
        api().holdNextAnswers(1);
        slot.setBlnActive(true);
        QTRY_COMPARE(api().heldAnswerCount(), 1);
        slot.dispose();
        api().releaseHeldAnswers();
        QTRY_VERIFY(APIClient::getInstance().pool().active().isEmpty());
        QVERIFY(!slot.objSession());
        QCOMPARE(sessionRequests(), 1);
    }

    void remoteSlotsNeverTouchTheWebApi()
    {
        APIClient::releaseInstance(); // any use would be a programming error
        ChannelSlot slot;
        slot.setUsrUser(reporter());
        slot.setBlnActive(true);
        slot.setBlnActive(false);
        slot.updateSession();
        slot.dispose();
        QVERIFY(!slot.objSession());
        QVERIFY(api().requests().isEmpty());
        APIClient::configure(_clock, _sandbox.clientSettings());
    }
};

QTEST_GUILESS_MAIN(TestChannelSlot)
#include "tst_channelslot.moc"
