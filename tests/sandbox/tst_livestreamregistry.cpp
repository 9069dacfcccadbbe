/*
 * Calls LiveStreamRegistry directly, with no server or sockets. Player writes down each callback
 * as a line of text, and the tests compare these lines right after the call, since the registry is
 * expected to notify its players before it returns. take empties the record, so each comparison
 * covers only what happened since the previous one.
 */
#include "sandbox/media/ILiveStreamPlayer.h"
#include "sandbox/media/LiveStreamRegistry.h"

#include <QObject>
#include <QTest>

namespace {

class Player : public ILiveStreamPlayer
{
public:
    void livePublishStarted(const QString& name) override { seen << "start " + name; }
    void livePublishStopped(const QString& name) override { seen << "stop " + name; }
    void liveAudio(quint32 timestampMs, const QByteArray& body) override
    {
        // The bytes b2 aa at time 20 become "audio 20 b2aa".
        seen << QStringLiteral("audio %1 %2")
                    .arg(timestampMs)
                    .arg(QString::fromLatin1(body.toHex()));
    }
    // The timestamp is left out of the text, so these tests do not check it for data.
    void liveData(quint32, const QByteArray& body) override
    {
        seen << "data " + QString::fromLatin1(body.toHex());
    }
    QStringList take() { return std::exchange(seen, {}); }
    QStringList seen;
};

const QString LIVE = QStringLiteral("Tessavo-Live-12-7");

} // namespace

class TestLiveStreamRegistry : public QObject
{
    Q_OBJECT
private slots:
    void relaysToEveryPlayerAndTellsThemTheEnd()
    {
        LiveStreamRegistry registry;
        Player early, late;
        // Only the address matters: it identifies the publisher to the registry, and the value is
        // not used.
        int publisher = 0;
        // The result tells whether the stream is being published at that moment; the player is
        // registered either way.
        QVERIFY(!registry.play(&early, LIVE)); // waits for the publisher
        QVERIFY(early.take().isEmpty());

        QCOMPARE(registry.publish(&publisher, LIVE), LiveStreamRegistry::PublishResult::Started);
        QCOMPARE(early.take(), QStringList{"start " + LIVE});
        registry.audio(&publisher, 20, QByteArray::fromHex("b2aa"));
        // Joins between the two audio messages, so it gets the one at 40 but not the one at 20:
        // plain audio is not repeated for latecomers.
        QVERIFY(registry.play(&late, LIVE));
        QVERIFY(late.take().isEmpty());
        registry.audio(&publisher, 40, QByteArray::fromHex("b2bb"));
        QCOMPARE(early.take(), (QStringList{"audio 20 b2aa", "audio 40 b2bb"}));
        QCOMPARE(late.take(), QStringList{"audio 40 b2bb"});
        QCOMPARE(registry.playerCount(LIVE), 2);

        registry.unpublish(&publisher);
        QCOMPARE(early.take(), QStringList{"stop " + LIVE});
        QCOMPARE(late.take(), QStringList{"stop " + LIVE});
        QVERIFY(!registry.isPublished(LIVE));
        // Players keep waiting: a new publisher reaches them.
        int second = 0;
        QCOMPARE(registry.publish(&second, LIVE), LiveStreamRegistry::PublishResult::Started);
        QCOMPARE(late.take(), QStringList{"start " + LIVE});
    }

    void latePlayerGetsCodecSetUpAndMetadata()
    {
        LiveStreamRegistry registry;
        int publisher = 0;
        registry.publish(&publisher, LIVE);
        registry.data(&publisher, 0, QByteArray::fromHex("02000a6f6e4d657461446174610500"));
        registry.audio(&publisher, 0, QByteArray::fromHex("af001210"));
        // An ordinary frame after the set-up message; it must be missing from what the late player
        // gets.
        registry.audio(&publisher, 23, QByteArray::fromHex("af01ff"));
        Player player;
        QVERIFY(registry.play(&player, LIVE));
        // Both kept messages arrive during play itself, the metadata ahead of the codec set-up.
        QCOMPARE(player.take(),
                 (QStringList{"data 02000a6f6e4d657461446174610500", "audio 0 af001210"}));
    }

    void badNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("already published") << LIVE;
        QTest::newRow("empty") << QString();
        // One character over the limit, the shortest name that is too long.
        QTest::newRow("too long") << QString(LiveStreamRegistry::MAX_NAME_LENGTH + 1, u'x');
        QTest::newRow("refused") << QStringLiteral("Tessavo-NewsroomCue-12-9");
    }

    void badNames()
    {
        QFETCH(QString, name);
        LiveStreamRegistry registry;
        int first = 0, second = 0;
        registry.refuse(QStringLiteral("Tessavo-NewsroomCue-12-9"));
        // Takes the name LIVE, which is what makes the "already published" row fail.
        registry.publish(&first, LIVE);
        QCOMPARE(registry.publish(&second, name), LiveStreamRegistry::PublishResult::BadName);
        // The refused attempt leaves the stream of the first publisher alone.
        Player player;
        registry.play(&player, LIVE);
        // The second publisher has no stream after its refusal, so its "x" reaches nobody. Only
        // the "y" of the first arrives, written as hex 79.
        registry.audio(&second, 1, "x");
        registry.audio(&first, 2, "y");
        QCOMPARE(player.take(), QStringList{"audio 2 79"});
    }

    void stoppedPlayerHearsNothingMore()
    {
        LiveStreamRegistry registry;
        int publisher = 0;
        Player player;
        registry.publish(&publisher, LIVE);
        registry.play(&player, LIVE);
        registry.stopPlaying(&player);
        // Throws away what came before the stop, so that the check below covers only the audio and
        // the end of the stream.
        player.take();
        registry.audio(&publisher, 1, "x");
        registry.unpublish(&publisher);
        QVERIFY(player.take().isEmpty());
        // The names must go too: the only player has left and the only publisher has ended its
        // stream.
        QVERIFY(registry.playedNames().isEmpty());
        QVERIFY(registry.publishedNames().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestLiveStreamRegistry)
#include "tst_livestreamregistry.moc"
