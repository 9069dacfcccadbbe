/*
 * Checks the rules of shared objects directly on the registry, with no network and no event loop.
 * Test parties join named objects and write down each event they are told of as a line of text;
 * the slots then compare those lines with the exchange they expect. Joining itself produces
 * events, so most slots empty the parties' lists after the set-up and look only at what follows.
 * Every slot makes its own registry, so nothing carries over between them.
 */
#include "sandbox/media/ISharedObjectParty.h"
#include "sandbox/media/SharedObjectRegistry.h"

#include <QObject>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QString typeName(quint8 type)
{
    switch (type) {
    case SharedObjectEvent::UseSuccess:
        return u"use"_s;
    case SharedObjectEvent::Clear:
        return u"clear"_s;
    case SharedObjectEvent::Change:
        return u"change"_s;
    case SharedObjectEvent::Success:
        return u"success"_s;
    case SharedObjectEvent::Remove:
        return u"remove"_s;
    case SharedObjectEvent::SendMessage:
        return u"message"_s;
    case SharedObjectEvent::Status:
        return u"status"_s;
    }
    // Types without a name show as a question mark, so an unexpected event fails the comparison
    // instead of vanishing.
    return u"?"_s;
}

// Writes what it is told as "object:event key=value" lines, so failures show the exchange.
class Party : public ISharedObjectParty
{
public:
    void deliverSharedObjectMessage(const SharedObjectMessage& message) override
    {
        for (const SharedObjectEvent& e : message.events) {
            QString line = message.name + u':' + typeName(e.type);
            if (!e.key.isEmpty())
                line += u' ' + e.key;
            QStringList args;
            for (const AmfValue& a : e.arguments)
                args << a.toVariant().toString();
            // One event gives one line, and the first of these that is present fills the part
            // after "=": the arguments of a message, the value of a change, or the level of a
            // status. An event with none of them, such as a success, ends after its key.
            if (!e.arguments.isEmpty())
                line += u'=' + args.join(u',');
            else if (!e.value.isUndefined())
                line += u'=' + e.value.toVariant().toString();
            else if (!e.level.isEmpty())
                line += u'=' + e.level;
            seen << line;
        }
        lastVersion = message.version;
    }
    // Hands over the lines and empties the list, so the next check sees only what came since.
    QStringList take() { return std::exchange(seen, {}); }

    QStringList seen;
    quint32 lastVersion = 0;
};

AmfValue v(const QVariant& plain)
{
    return AmfValue::fromVariant(plain);
}

// Turns plain pairs into a change request. An invalid QVariant becomes AMF null, which asks the
// registry to delete the property; tests write QVariant() for that.
QList<std::pair<QString, AmfValue>> writes(const QList<std::pair<QString, QVariant>>& plain)
{
    QList<std::pair<QString, AmfValue>> out;
    for (const auto& [key, value] : plain)
        out.append({key, value.isValid() ? v(value) : AmfValue::null()});
    return out;
}

} // namespace

class TestSharedObjectRegistry : public QObject
{
    Q_OBJECT
private slots:
    void firstSyncNamesEveryExistingProperty()
    {
        SharedObjectRegistry registry;
        Party writer, joiner;
        registry.use(&writer, "so");
        // Written as b, then a, but the joiner is told of a first: the properties come in key
        // order, not in the order of writing.
        registry.requestChange(&writer, "so", writes({{"b", 2}, {"a", "x"}}));
        QVERIFY(registry.use(&joiner, "so"));
        QCOMPARE(joiner.take(),
                 (QStringList{"so:use", "so:clear", "so:change a=x", "so:change b=2"}));

        // An object with no properties still sends the clear, so a party that joins drops whatever
        // it held from before.
        Party late;
        registry.use(&late, "empty");
        QCOMPARE(late.take(), (QStringList{"empty:use", "empty:clear"}));
    }

    void everyChangeReachesEveryPartyWriterIncluded()
    {
        SharedObjectRegistry registry;
        Party a, b, outsider;
        registry.use(&a, "so");
        registry.use(&b, "so");
        registry.use(&outsider, "other");
        // Throws away the lines from joining, so that the lists below hold only the effect of the
        // change.
        a.take();
        b.take();
        outsider.take();
        const quint32 before = registry.version("so");

        registry.requestChange(&a, "so", writes({{"strChannelControl", "AUTH 7"}}));
        // The writer hears success with the key alone, as it knows the value already; the others
        // hear change with the value.
        QCOMPARE(a.take(), QStringList{"so:success strChannelControl"});
        QCOMPARE(b.take(), QStringList{"so:change strChannelControl=AUTH 7"});
        QVERIFY(outsider.take().isEmpty());
        // One accepted request raises the version by one, and the notice carries the new number.
        QCOMPARE(registry.version("so"), before + 1);
        QCOMPARE(b.lastVersion, before + 1);
    }

    // Values count, not their encoding: 5 and 5.0 are the same, also deep inside lists and maps. A
    // different length or a different key is a real change, even where the single values agree.
    void writingTheHeldValueNotifiesNobody_data()
    {
        QTest::addColumn<QVariant>("held");
        QTest::addColumn<QVariant>("written");
        QTest::addColumn<bool>("notified");
        QTest::newRow("same text") << QVariant("OPEN") << QVariant("OPEN") << false;
        QTest::newRow("same number, other encoding") << QVariant(5) << QVariant(5.0) << false;
        QTest::newRow("other text") << QVariant("OPEN") << QVariant("ACK 1") << true;
        QTest::newRow("number to text") << QVariant(5) << QVariant("5x") << true;
        QTest::newRow("same list, other encoding")
            << QVariant(QVariantList{1, 2}) << QVariant(QVariantList{1.0, 2.0}) << false;
        QTest::newRow("same map, other encoding")
            << QVariant(QVariantMap{{"n", 1}, {"l", QVariantList{3}}})
            << QVariant(QVariantMap{{"n", 1.0}, {"l", QVariantList{3.0}}}) << false;
        QTest::newRow("other list")
            << QVariant(QVariantList{1, 2}) << QVariant(QVariantList{1, 3}) << true;
        QTest::newRow("longer list")
            << QVariant(QVariantList{1}) << QVariant(QVariantList{1, 1}) << true;
        QTest::newRow("other map")
            << QVariant(QVariantMap{{"n", 1}}) << QVariant(QVariantMap{{"m", 1}}) << true;
    }

    void writingTheHeldValueNotifiesNobody()
    {
        QFETCH(QVariant, held);
        QFETCH(QVariant, written);
        QFETCH(bool, notified);
        SharedObjectRegistry registry;
        Party a, b;
        registry.use(&a, "so");
        registry.use(&b, "so");
        registry.requestChange(&a, "so", writes({{"k", held}}));
        a.take();
        b.take();
        const quint32 before = registry.version("so");

        // The other party writes this time, so a notice wrongly sent to either the writer or the
        // onlooker would show.
        registry.requestChange(&b, "so", writes({{"k", written}}));
        QCOMPARE(!a.take().isEmpty(), notified);
        QCOMPARE(!b.take().isEmpty(), notified);
        // A write that changes nothing must not move the version either.
        QCOMPARE(registry.version("so"), notified ? before + 1 : before);
    }

    // A property can be deleted by writing null or by a remove request, and both rows must give
    // the same notices and the same end state.
    void noneDeletesTheProperty_data()
    {
        QTest::addColumn<bool>("byRemoveRequest");
        QTest::newRow("change to none") << false;
        QTest::newRow("remove request") << true;
    }

    void noneDeletesTheProperty()
    {
        QFETCH(bool, byRemoveRequest);
        SharedObjectRegistry registry;
        Party a, b;
        registry.use(&a, "so");
        registry.use(&b, "so");
        registry.requestChange(&a, "so", writes({{"message-from-receiver", "hello"}, {"keep", 1}}));
        a.take();
        b.take();

        if (byRemoveRequest)
            registry.requestRemove(&b, "so", "message-from-receiver");
        else
            registry.requestChange(&b, "so", writes({{"message-from-receiver", QVariant()}}));
        // The writer is told of the deletion as everybody else is.
        QCOMPARE(a.take(), QStringList{"so:remove message-from-receiver"});
        QCOMPARE(b.take(), QStringList{"so:remove message-from-receiver"});
        QCOMPARE(registry.properties("so").keys(), QStringList{"keep"});

        // Deleting what does not exist is no change at all.
        registry.requestChange(&a, "so", writes({{"message-from-receiver", QVariant()}}));
        QVERIFY(a.take().isEmpty());
        QVERIFY(b.take().isEmpty());

        // A party that joins later learns nothing of the deleted property, only of the one that is
        // left.
        Party c;
        registry.use(&c, "so");
        QCOMPARE(c.take(), (QStringList{"so:use", "so:clear", "so:change keep=1"}));
    }

    void batchIsOneNoticeWithOnlyTheRealChanges()
    {
        SharedObjectRegistry registry;
        Party a, b;
        registry.use(&a, "so");
        registry.use(&b, "so");
        registry.requestChange(&a, "so", writes({{"x", 1}}));
        a.take();
        b.take();
        // Of the three, x already holds 1 and z does not exist, so only y is a change. The request
        // is neither refused nor passed on as a whole.
        registry.requestChange(&a, "so", writes({{"x", 1}, {"y", 2}, {"z", QVariant()}}));
        QCOMPARE(a.take(), QStringList{"so:success y"});
        QCOMPARE(b.take(), QStringList{"so:change y=2"});
    }

    void disconnectLeavesObjectsButKeepsTheirProperties()
    {
        SharedObjectRegistry registry;
        Party reporter, receiver;
        registry.use(&reporter, "a");
        registry.use(&reporter, "b");
        registry.use(&receiver, "a");
        registry.requestChange(&reporter, "a", writes({{"keepalive 7", "123"}}));
        reporter.take();
        receiver.take();

        // One call takes the party out of both objects, as a lost connection would.
        registry.leaveAll(&reporter);
        QVERIFY(!registry.isJoined(&reporter, "a"));
        QVERIFY(!registry.isJoined(&reporter, "b"));
        QCOMPARE(registry.parties("a"), QList<ISharedObjectParty*>{&receiver});
        // The objects stay while the application runs, nobody joined or not.
        QCOMPARE(registry.objectNames(), (QStringList{"a", "b"}));
        // What the reporter wrote outlives its stay, so a party that comes later can still read
        // it.
        QCOMPARE(registry.properties("a").value("keepalive 7"), AmfValue::string("123"));

        registry.requestChange(&receiver, "a", writes({{"latency", 0.4}}));
        QVERIFY(reporter.take().isEmpty());
        // Writes of a party that is not joined are ignored.
        registry.requestChange(&reporter, "a", writes({{"latency", 9}}));
        // The value from the receiver stands; the 9 was dropped without an error.
        QCOMPARE(registry.properties("a").value("latency"), AmfValue::number(0.4));
    }

    // A message leaves no property behind and has no separate confirmation: the sender gets the
    // same event, arguments included, as everybody else.
    void messageGoesToEveryPartySenderIncluded()
    {
        SharedObjectRegistry registry;
        Party a, b;
        registry.use(&a, "so");
        registry.use(&b, "so");
        a.take();
        b.take();
        registry.sendMessage(&a, "so", "hello", {AmfValue::integer(1)});
        QCOMPARE(a.take(), QStringList{"so:message hello=1"});
        QCOMPARE(b.take(), QStringList{"so:message hello=1"});
    }

    void limitsRefuseInsteadOfGrowing()
    {
        // The limit per party is 8 and out of reach here, so the refusals below come from the
        // other two.
        SharedObjectRegistry registry(
            {.maxObjects = 2, .maxPropertiesPerObject = 1, .maxObjectsPerParty = 8});
        Party a;
        QVERIFY(registry.use(&a, "one"));
        QVERIFY(registry.use(&a, "two"));
        a.take();
        QVERIFY(!registry.use(&a, "three"));
        // The refused party is told by a status event as well as by the return value, so a remote
        // client learns of it too.
        QCOMPARE(a.take(), QStringList{"three:status SharedObject.ObjectCreationFailed=error"});
        // The request is not refused as a whole: p fills the single place and stays, and q is left
        // out.
        registry.requestChange(&a, "one", writes({{"p", 1}, {"q", 2}}));
        QCOMPARE(registry.properties("one").keys(), QStringList{"p"});
    }
};

// Runs the slots with a QCoreApplication, so no display is needed. The include after it brings in
// the code moc makes for a Q_OBJECT class declared in a source file.
QTEST_GUILESS_MAIN(TestSharedObjectRegistry)
#include "tst_sharedobjectregistry.moc"
