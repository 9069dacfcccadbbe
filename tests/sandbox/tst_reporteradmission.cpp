#include "RtmpTestParty.h"

#include "sandbox/reporters/SimulatedReporter.h"
#include "sandbox/reporters/ToneSource.h"
#include "sandbox/server/PendrakeApplication.h"
#include "sandbox/server/RtmpServer.h"
#include "shared/net/ChannelProtocol.h"

#include "platform/time/SystemClock.h"
#include "tests/support/FakeClock.h"

#include <QObject>
#include <QTest>

namespace CP = ChannelProtocol;

// A simulated reporter's whole admission exchange over real TCP, against a receiver scripted
// here with the real RTMP client. The reporter's timers run on a fake clock.
class TestReporterAdmission : public QObject
{
    Q_OBJECT
private:
    SystemClock _realClock;
    FakeClock _reporterClock;

private slots:
    void wholeExchange()
    {
        PendrakeApplication app;
        RtmpServer server(_realClock);
        server.addApplication(&app);
        QVERIFY(server.listen("127.0.0.1", 0));
        const QString url = QStringLiteral("rtmp://127.0.0.1:%1/Pendrake").arg(server.port());
        const QString control = CP::channelControlName("31");
        const QString active = CP::activeChannelName("31");

        RtmpTestParty receiver(_realClock, url);
        QTRY_VERIFY(receiver.isConnected());
        IRemoteSharedObject* channel = receiver.join(control);
        IRemoteSharedObject* activeChannel = receiver.join(active);
        QTRY_VERIFY(channel->isConnected() && activeChannel->isConnected());
        QStringList commands;
        QStringList keepAlives;
        QObject::connect(channel, &IRemoteSharedObject::sync, channel,
                         [&](const QList<SharedObjectChange>& changes) {
                             for (const SharedObjectChange& c : changes) {
                                 if (c.code != "change")
                                     continue;
                                 const QVariant v = channel->data().value(c.name);
                                 if (c.name == CP::PROPERTY_CHANNEL_CONTROL)
                                     commands << v.toString();
                                 else if (c.name == CP::keepAlivePropertyName("57"))
                                     keepAlives << v.toString();
                             }
                         });

        RtmpFactory reporterFactory(_reporterClock);
        QStringList said;
        SimulatedReporter reporter(
            ReporterProfile{1, "57", "Ada Field", "31", 400}, url, _reporterClock, reporterFactory,
            std::make_unique<ToneSource>(_reporterClock, 400, ToneSource::Codec::Speex),
            [&](const QString& line) { said << line; });
        reporter.join();

        // AUTH, then ALLOWED is acknowledged and the channel opened again.
        QTRY_COMPARE(commands, QStringList{"AUTH 57"});
        channel->setProperty(CP::PROPERTY_CHANNEL_CONTROL, "ALLOWED 57");
        QTRY_COMPARE(commands, (QStringList{"AUTH 57", "ACK 57"}));
        QVERIFY(reporter.isAdmitted());
        channel->setProperty(CP::PROPERTY_CHANNEL_CONTROL, "OPEN");

        // Keep-alives at the reporter's clock, as often as "keepalive-rcvr" asks.
        QTRY_COMPARE(keepAlives.size(), 1);
        QCOMPARE(keepAlives.first(), QString::number(_reporterClock.currentMSecsSinceEpoch()));
        channel->setProperty(CP::PROPERTY_KEEP_ALIVE_RECEIVER,
                             CP::receiverKeepAliveValue(_realClock.currentMSecsSinceEpoch(), 2, 6));
        QTRY_COMPARE(reporter.keepAliveIntervalMs(), 2000);
        _reporterClock.advance(2000);
        QTRY_COMPARE(keepAlives.size(), 2);
        QCOMPARE(keepAlives.last(), QString::number(_reporterClock.currentMSecsSinceEpoch()));
        // Admitted, it leaves the open channel to others.
        QCOMPARE(commands, (QStringList{"AUTH 57", "ACK 57"}));

        // Its live stream carries its tone; on air it reports its level.
        INetStream* live = receiver.stream("live");
        live->play(CP::liveStreamName("31", "57"));
        QTRY_VERIFY(receiver.streamStatuses["live"].contains("NetStream.Play.Start"));
        // Each stretch of the reporter's time reaches the receiver as audio.
        for (int i = 0; i < 10; ++i) {
            const int heard = receiver.audio["live"];
            _reporterClock.advance(100);
            QTRY_VERIFY(receiver.audio["live"] > heard);
        }
        activeChannel->setProperty(CP::PROPERTY_ACTIVE_INCOMING, "57");
        QTRY_VERIFY(reporter.isOnAir());
        _reporterClock.advance(SimulatedReporter::ACTIVITY_INTERVAL_MS);
        QTRY_VERIFY(activeChannel->data().value(CP::PROPERTY_ACTIVITY_LEVEL).toInt() > 0);

        // REMOVE: the reporter stops its stream and goes.
        channel->setProperty(CP::PROPERTY_CHANNEL_CONTROL, "REMOVE 57");
        QTRY_VERIFY(receiver.streamStatuses["live"].contains("NetStream.Play.UnpublishNotify"));
        QTRY_VERIFY(!reporter.isConnected());
        // Gone, it keeps no timer that could write a keep-alive or bring it back.
        const int before = keepAlives.size();
        _reporterClock.advance(10000);
        QCOMPARE(_reporterClock.activeTimerCount(), 0);
        QVERIFY(!reporter.isConnected());
        QCOMPARE(keepAlives.size(), before);
        QVERIFY2(said.join('\n').contains("was removed"), qPrintable(said.join('\n')));
    }
};

QTEST_GUILESS_MAIN(TestReporterAdmission)
#include "tst_reporteradmission.moc"
