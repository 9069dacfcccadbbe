/*
 * Checks the needle meter's arithmetic, its sampling of a microphone and its QML drawing. A level
 * from 0 to 100 becomes an angle in radians, the angle and the meter's height give a length, and
 * face and pivot then limit the length that is drawn. Sampling runs on a FakeClock, so tests move
 * time by exact milliseconds and need no real waiting. The last test loads the QML meter and
 * compares the drawn rectangle with the model's numbers.
 */
#include "receiver/controls/ReceiverVUMeterModel.h"
#include "shared/utils/ProgrammingError.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeMicrophone.h"

#include <QLineF>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <cmath>
#include <memory>

// Needed by the QML test at the end: a statically linked plugin has to be named here for its types
// to be found.
Q_IMPORT_QML_PLUGIN(Tessavo_Common_ControlsPlugin)

class TestReceiverVUMeterModel : public QObject
{
    Q_OBJECT

private slots:
    // The angle is (level - 50) / 50 * 1.21, so 0 gives -1.21, 50 gives 0 and 100 gives 1.21. At
    // height 100 the length is 66 + 33 * |angle|: 66 when upright and 105.93 at either end.
    void needleFollowsTheLevel_data()
    {
        QTest::addColumn<double>("level");
        QTest::addColumn<double>("angle");
        QTest::addColumn<double>("length");
        QTest::newRow("silence") << 0.0 << -1.21 << 66 + 33 * 1.21;
        QTest::newRow("vertical at 50") << 50.0 << 0.0 << 66.0;
        QTest::newRow("loudest") << 100.0 << 1.21 << 66 + 33 * 1.21;
        QTest::newRow("150 shows as 100") << 150.0 << 1.21 << 66 + 33 * 1.21;
        QTest::newRow("-1 shows as 0") << -1.0 << -1.21 << 66 + 33 * 1.21;
        // NaN compares false with every number, so it gets a row of its own beside the values that
        // are out of range.
        QTest::newRow("no level shows as 0") << qQNaN() << -1.21 << 66 + 33 * 1.21;
    }
    void needleFollowsTheLevel()
    {
        QFETCH(double, level);
        QFETCH(double, angle);
        QFETCH(double, length);
        FakeClock clock;
        ReceiverVUMeterModel meter(clock, true);
        meter.setMeterHeight(100);
        meter.setVolume(level);
        // An absolute tolerance, because QCOMPARE's relative one is of little use against the 0.0
        // expected for the upright needle.
        QVERIFY2(qAbs(meter.angle() - angle) < 1e-9, qPrintable(QString::number(meter.angle())));
        QVERIFY2(qAbs(meter.needleLength() - length) < 1e-9,
                 qPrintable(QString::number(meter.needleLength())));
    }

    // The full length where it fits; on a narrower face the needle ends short of the edge.
    void needleStaysOnTheFace_data()
    {
        QTest::addColumn<double>("level");
        QTest::addColumn<QRectF>("face");
        QTest::addColumn<double>("length");
        const double full = 66 + 33 * 1.21;
        // On the narrow face the edges lie 80 to either side of the pivot at x = 120. The needle's
        // sideways reach is length * sin(angle), so the room less the margin is divided by
        // sin(1.21). With a margin of 4 that is 76 / 0.9356, about 81.2, well short of the full
        // 105.93.
        const double sideways = (80 - NeedleMeterModel::FACE_MARGIN) / std::sin(1.21);
        QTest::newRow("wide face, silence") << 0.0 << QRectF(0, 0, 240, 100) << full;
        QTest::newRow("wide face, loudest") << 100.0 << QRectF(0, 0, 240, 100) << full;
        QTest::newRow("narrow face, vertical") << 50.0 << QRectF(40, 0, 160, 100) << 66.0;
        QTest::newRow("narrow face, silence") << 0.0 << QRectF(40, 0, 160, 100) << sideways;
        QTest::newRow("narrow face, loudest") << 100.0 << QRectF(40, 0, 160, 100) << sideways;
        // The pivot at y = 90 is 50 below the top of this face, so the upright needle is cut from
        // 66 to 46.
        QTest::newRow("low face, vertical") << 50.0 << QRectF(0, 40, 240, 60) << 50 - 4.0;
        // An empty rectangle sets no limit, so the needle has its full length before the layout
        // has given it a face.
        QTest::newRow("no face yet") << 0.0 << QRectF() << full;
    }
    // Face and pivot are set after the level, so the drawn length has to follow them without a new
    // level.
    void needleStaysOnTheFace()
    {
        QFETCH(double, level);
        QFETCH(QRectF, face);
        QFETCH(double, length);
        FakeClock clock;
        ReceiverVUMeterModel meter(clock, true);
        meter.setMeterHeight(100);
        meter.setVolume(level);
        const QPointF pivot(120, 90);
        meter.setFace(face);
        meter.setPivot(pivot);
        QVERIFY2(qAbs(meter.drawnNeedleLength() - length) < 1e-9,
                 qPrintable(QString::number(meter.drawnNeedleLength())));
        // The face shortens the drawn length alone; needleLength() keeps following the angle.
        QVERIFY(qAbs(meter.needleLength() - (66 + 33 * qAbs(meter.angle()))) < 1e-9);
        if (face.isValid()) {
            // Angle 0 points up and y grows downwards, hence sin for x and minus cos for y.
            const QPointF tip =
                pivot + meter.drawnNeedleLength() *
                            QPointF(std::sin(meter.angle()), -std::cos(meter.angle()));
            // A shortened needle ends exactly on the margin line. Easing the margin by 1e-9 keeps
            // rounding from putting the tip outside.
            const double m = NeedleMeterModel::FACE_MARGIN - 1e-9;
            QVERIFY2(face.adjusted(m, m, -m, -m).contains(tip),
                     qPrintable(QString("%1,%2").arg(tip.x()).arg(tip.y())));
        }
    }

    // The plain scale: a tick at every fifth of the level, each ending TICK_INSET short of
    // where the needle's tip passes at that level, so that no tick pokes past the face.
    void scaleTicksEndWhereTheNeedlePasses_data()
    {
        QTest::addColumn<QRectF>("face");
        QTest::newRow("wide face") << QRectF(0, 0, 240, 100);
        QTest::newRow("narrow face") << QRectF(40, 0, 160, 100);
    }
    // Uses the meter as its own yardstick: the level is set to each tick's value, and the tick
    // must lie along the needle's direction there.
    void scaleTicksEndWhereTheNeedlePasses()
    {
        QFETCH(QRectF, face);
        FakeClock clock;
        ReceiverVUMeterModel meter(clock, true);
        QSignalSpy redrawn(&meter, &NeedleMeterModel::scaleChanged);
        meter.setMeterHeight(100);
        meter.setFace(face);
        const QPointF pivot(120, 90);
        meter.setPivot(pivot);
        // Height, face and pivot each announce the scale once. The same count is expected again
        // after the loop has moved the level through the whole range.
        QCOMPARE(redrawn.size(), 3);
        const QVariantList ticks = meter.scaleTicks();
        QCOMPARE(ticks.size(), NeedleMeterModel::SCALE_DIVISIONS + 1);
        for (int i = 0; i < ticks.size(); ++i) {
            const QVariantMap tick = ticks.at(i).toMap();
            meter.setVolume(i * 100.0 / NeedleMeterModel::SCALE_DIVISIONS);
            const QPointF direction(std::sin(meter.angle()), -std::cos(meter.angle()));
            const double outer = meter.drawnNeedleLength() - NeedleMeterModel::TICK_INSET;
            // Even ticks are the long ones. Both kinds share the outer end and differ in how far
            // they reach inwards, from x1, y1 to the outer x2, y2.
            const bool major = i % 2 == 0;
            const double inner = outer - (major ? NeedleMeterModel::MAJOR_TICK_LENGTH
                                                : NeedleMeterModel::MINOR_TICK_LENGTH);
            const QPointF from(tick["x1"].toDouble(), tick["y1"].toDouble());
            const QPointF to(tick["x2"].toDouble(), tick["y2"].toDouble());
            QVERIFY2(QLineF(from, pivot + inner * direction).length() < 1e-9,
                     qPrintable(QString::number(i)));
            QVERIFY2(QLineF(to, pivot + outer * direction).length() < 1e-9,
                     qPrintable(QString::number(i)));
            QCOMPARE(tick["major"].toBool(), major);
            // Ticks stand 5 apart, so tick 16, at 80, is the first in the warning range and tick
            // 15, at 75, is not.
            QCOMPARE(tick["warning"].toBool(), i * 5 >= 80);
        }
        // The level moves the needle, not the scale.
        QCOMPARE(redrawn.size(), 3);
    }

    // Level 75 gives an angle of 25 / 50 * 1.21 = 0.605. The length is 0 while there is no height,
    // then 66 + 33 * 0.605 = 85.965, and twice that, 171.93, at height 200. The level set before
    // the layout must not be lost.
    void resizingKeepsTheAngleAndRescalesTheLength()
    {
        FakeClock clock;
        ReceiverVUMeterModel meter(clock, true);
        meter.setVolume(75); // recorded before any layout
        QCOMPARE(meter.needleLength(), 0.0);
        meter.setMeterHeight(101); // base length cut to 66 pixels
        const double angle = meter.angle();
        QCOMPARE(meter.needleLength(), 66 + 33 * angle);
        meter.setMeterHeight(200);
        QCOMPARE(meter.angle(), angle);
        QCOMPARE(meter.needleLength(), 132 + 66 * angle);
    }

    // On a desktop system the activity is shown as it is; elsewhere it is tripled and then capped,
    // so 10 shows as 30 and 40, at 120, as 100. The -1 of a microphone that is not capturing shows
    // as 0.
    void sampledLevelDependsOnTheSystem_data()
    {
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<double>("activity");
        QTest::addColumn<double>("shown");
        QTest::newRow("desktop as reported") << true << 40.0 << 40.0;
        QTest::newRow("elsewhere tripled and clamped") << false << 40.0 << 100.0;
        QTest::newRow("elsewhere tripled") << false << 10.0 << 30.0;
        QTest::newRow("not yet capturing") << true << -1.0 << 0.0;
    }
    void sampledLevelDependsOnTheSystem()
    {
        QFETCH(bool, desktop);
        QFETCH(double, activity);
        QFETCH(double, shown);
        FakeClock clock;
        FakeMicrophone microphone;
        ReceiverVUMeterModel meter(clock, desktop);
        // 5 is none of the expected results, so a level still at 5 means that no sample has been
        // taken.
        meter.setVolume(5);
        meter.setMicrophone(&microphone);
        meter.start();
        microphone.setActivityLevel(activity);
        clock.advance(ReceiverVUMeterModel::SAMPLE_INTERVAL_MS - 1);
        QCOMPARE(meter.volume(), 5.0); // no sample before the period ends
        clock.advance(1);
        QCOMPARE(meter.volume(), shown);
    }

    // A second start() must not add a timer. Changing the microphone leaves the shown 20 alone
    // until the next period ends, when the level becomes 70.
    void microphoneChangesAtTheNextSample()
    {
        FakeClock clock;
        FakeMicrophone first, second;
        first.setActivityLevel(20);
        second.setActivityLevel(70);
        ReceiverVUMeterModel meter(clock, true);
        meter.setMicrophone(&first);
        meter.start();
        meter.start(); // changes nothing
        QCOMPARE(clock.activeTimerCount(), 1);
        clock.advance(50);
        QCOMPARE(meter.volume(), 20.0);
        meter.setMicrophone(&second);
        QCOMPARE(meter.volume(), 20.0);
        clock.advance(50);
        QCOMPARE(meter.volume(), 70.0);
    }

    // The meter does not own the microphone and has to notice its deletion: its pointer reads null
    // afterwards. The last level, 40, stays on show instead of dropping to 0.
    void aMicrophoneThatGoesAwayStopsFeedingTheMeter()
    {
        FakeClock clock;
        auto microphone = std::make_unique<FakeMicrophone>();
        microphone->setActivityLevel(40);
        ReceiverVUMeterModel meter(clock, true);
        meter.setMicrophone(microphone.get());
        meter.start();
        clock.advance(50);
        microphone.reset();
        clock.advance(50); // a tick without a microphone does nothing
        QCOMPARE(meter.volume(), 40.0);
        QVERIFY(!meter.microphone());
    }

    // stop() clears the level even when sampling was never started. The 500 ms afterwards span ten
    // periods, so a timer still feeding the meter would bring the 50 back.
    void stopAlwaysLeavesZero()
    {
        FakeClock clock;
        FakeMicrophone microphone;
        microphone.setActivityLevel(50);
        ReceiverVUMeterModel meter(clock, true);
        meter.setVolume(80);
        meter.stop(); // never started
        QCOMPARE(meter.volume(), 0.0);
        meter.setMicrophone(&microphone);
        meter.start();
        clock.advance(50);
        QCOMPARE(meter.volume(), 50.0);
        meter.stop();
        QCOMPARE(meter.volume(), 0.0);
        clock.advance(500);
        QCOMPARE(meter.volume(), 0.0);
        meter.dispose();
        QCOMPARE(clock.activeTimerCount(), 0);
    }

    void startWithoutMicrophoneFails()
    {
        FakeClock clock;
        ReceiverVUMeterModel meter(clock, true);
        QVERIFY_THROWS_EXCEPTION(ProgrammingError, meter.start());
        // The macro checks the type of the exception but does not hand it over, so start() is
        // called again to read the message. A failed start must also leave the meter not sampling.
        try {
            meter.start();
        } catch (const ProgrammingError& error) {
            QCOMPARE(error.message(), QStringLiteral("[VUMeter] No microphone was set!"));
        }
        QVERIFY(!meter.isSampling());
    }

    // The drawn needle is the model's angle and length on one rectangle.
    void qmlNeedleIsTheModelsGeometry()
    {
        // The meter is declared before the engine and the QML object, so it outlives the bindings
        // that read it.
        FakeClock clock;
        ReceiverVUMeterModel meter(clock, true);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine, QUrl("qrc:/Tessavo/Common/Controls/ReceiverVUMeter.qml"));
        std::unique_ptr<QObject> object(
            component.createWithInitialProperties({{"meterModel", QVariant::fromValue(&meter)}}));
        QVERIFY2(object, qPrintable(component.errorString()));
        auto* item = qobject_cast<QQuickItem*>(object.get());
        // The model gets no height or pivot from C++ here. They have to arrive from the item's
        // size through the QML, as the pivot at half of 150 and 10 above 100 shows.
        item->setSize({150, 100});
        meter.setVolume(100);
        auto* needle = item->findChild<QQuickItem*>("needle");
        QVERIFY(needle);
        QCOMPARE(meter.pivot(), QPointF(75, 90)); // 10 pixels above the bottom
        QCOMPARE(needle->height(), meter.drawnNeedleLength());
        // QML rotates in degrees while angle() is in radians, so the model's converted value is
        // compared.
        QCOMPARE(needle->rotation(), meter.angleDegrees());
        QCOMPARE(needle->width(), 3.0);
        // y() and height() ignore rotation, so this shows that the needle's lower end sits at the
        // pivot's height.
        QCOMPARE(needle->y() + needle->height(), 90.0);
        // This face is too narrow for the needle's full reach: the tip stays on it.
        QVERIFY(meter.drawnNeedleLength() < meter.needleLength());
        // mapRectToItem() takes the rotation into account and returns the upright box around the
        // turned needle, so its width and corners are checked as well as its tip.
        const QRectF drawn = needle->mapRectToItem(item, needle->boundingRect());
        QVERIFY2(QRectF(0, 0, 150, 100).contains(drawn), qPrintable(QString("%1 %2 %3 %4")
                                                                        .arg(drawn.x())
                                                                        .arg(drawn.y())
                                                                        .arg(drawn.width())
                                                                        .arg(drawn.height())));
        meter.setStyleName("vuMeterError");
        QCOMPARE(item->property("showsError").toBool(), true);
    }
};

QTEST_MAIN(TestReceiverVUMeterModel)
#include "tst_receivervumetermodel.moc"
