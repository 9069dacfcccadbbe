/*
 * Feeds chosen frame times to the busy indicator and checks which box is lit and how the boxes are
 * coloured. The model gathers time from the frame clock while it is on stage, and each frame moves
 * the light by one box at most. Going off stage stops the gathering but keeps the position.
 */
#include "shared/controls/BusyIndicatorModel.h"
#include "tests/support/FakeFrameClock.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

// The busy indicator steps one box per frame once strictly more than 0.1 s has gathered.
class TestBusyIndicator : public QObject
{
    Q_OBJECT

private slots:
    void stepsByGatheredTime_data()
    {
        QTest::addColumn<QList<double>>("frames");
        QTest::addColumn<QList<int>>("litAfterEach");
        QTest::newRow("exactly 0.1 s is not yet enough") << QList<double>{0.1} << QList<int>{0};
        QTest::newRow("just over 0.1 s steps") << QList<double>{0.1001} << QList<int>{1};
        // The parentheses build ten entries of 0.01; braces would give a list of the two numbers
        // 10 and 0.01.
        QTest::newRow("ten short frames make 0.1 s: no step")
            << QList<double>(10, 0.01) << QList<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        const double sixtieth = 1.0 / 60.0;
        // The long frame steps once and leaves 0.25 s. Each short frame adds about 0.017 s: 0.267
        // steps and leaves 0.167, then 0.183 steps and leaves 0.083. The last frame brings that to
        // about 0.1 s, which is not enough, so the light stays on box 3.
        QTest::newRow("a 0.35 s frame, then short frames catch up one box each")
            << QList<double>{0.35, sixtieth, sixtieth, sixtieth} << QList<int>{1, 2, 3, 3};
        QTest::newRow("one long frame is only one step") << QList<double>{2.0} << QList<int>{1};
    }
    void stepsByGatheredTime()
    {
        QFETCH(QList<double>, frames);
        QFETCH(QList<int>, litAfterEach);
        FakeFrameClock clock;
        BusyIndicatorModel busy(clock);
        // Frames count only while the indicator is on stage, so this has to come before the first
        // one.
        busy.setOnStage(true);
        for (qsizetype i = 0; i < frames.size(); ++i) {
            clock.frame(frames.at(i));
            QCOMPARE(busy.selectedIndex(), litAfterEach.at(i));
        }
    }

    void lightRunsOverEightBoxesAndBack()
    {
        FakeFrameClock clock;
        BusyIndicatorModel busy(clock);
        busy.setOnStage(true);
        QCOMPARE(busy.boxColors().size(), 8);
        for (int step = 1; step <= 8; ++step) {
            // Each frame of 0.11 s is enough for one step by itself. The index wraps with step %
            // 8, so the eighth frame brings the light back to box 0.
            clock.frame(0.11);
            QCOMPARE(busy.selectedIndex(), step % 8);
            // One bright box, the lit one; every other box dark.
            for (int box = 0; box < 8; ++box)
                QCOMPARE(busy.boxColors().at(box), box == step % 8
                                                       ? BusyIndicatorModel::DEFAULT_BRIGHT_COLOR
                                                       : BusyIndicatorModel::DEFAULT_DARK_COLOR);
        }
    }

    void hiddenItCostsNothingAndResumesWhereItStopped()
    {
        FakeFrameClock clock;
        BusyIndicatorModel busy(clock);
        QVERIFY(busy.boxColors().isEmpty()); // boxes come with the first showing
        busy.setOnStage(true);
        clock.frames(3, 0.11);
        QCOMPARE(busy.selectedIndex(), 3);
        busy.setOnStage(false);
        // These 2.2 s pass off stage and must not move the light, either now or when the indicator
        // returns.
        clock.frames(20, 0.11);
        QCOMPARE(busy.selectedIndex(), 3);
        busy.setOnStage(true);
        QCOMPARE(busy.selectedIndex(), 3);
        clock.frame(0.11);
        QCOMPARE(busy.selectedIndex(), 4);
    }

    void coloursRecolourTheirBoxesOnly()
    {
        FakeFrameClock clock;
        BusyIndicatorModel busy(clock);
        // Before the first showing the colours are only stored.
        busy.setDarkColor(Qt::blue);
        QVERIFY(busy.boxColors().isEmpty());
        busy.setOnStage(true);
        // The first showing lights box 0 in the default bright colour, white here, and gives the
        // others the blue stored earlier.
        QCOMPARE(busy.boxColors().at(0), QColor(Qt::white));
        QCOMPARE(busy.boxColors().at(1), QColor(Qt::blue));
        // A new bright colour repaints the lit box at once, without waiting for a step, and leaves
        // the dark ones blue. The dark colour below does the reverse.
        busy.setBrightColor(Qt::yellow);
        QCOMPARE(busy.boxColors().at(0), QColor(Qt::yellow));
        QCOMPARE(busy.boxColors().at(7), QColor(Qt::blue));
        busy.setDarkColor(Qt::red);
        QCOMPARE(busy.boxColors().at(0), QColor(Qt::yellow));
        QCOMPARE(busy.boxColors().at(5), QColor(Qt::red));
    }
};

QTEST_GUILESS_MAIN(TestBusyIndicator)
#include "tst_busyindicator.moc"
