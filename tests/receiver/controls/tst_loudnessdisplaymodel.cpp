// The loudness beside a meter: the number, the bar against the target and the true-peak hold
// that turns red above the limit, with the target and the limit from the settings.
#include "receiver/BroadcastPreferences.h"
#include "receiver/Preferences.h"
#include "receiver/controls/LoudnessDisplayModel.h"

#include "platform/audio/LoudnessAnalyser.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <vector>

class TestLoudnessDisplayModel : public QObject
{
    Q_OBJECT

private:
    // The settings of the running test live here. A new directory each time brings back the
    // default target of -23 and limit of -1, which several tests count on without setting them.
    std::unique_ptr<QTemporaryDir> profile;

    // Fills in just the figures the display shows, plus a length of five seconds; the others keep
    // their defaults.
    static LoudnessReadings reading(double shortTerm, double truePeak)
    {
        LoudnessReadings readings;
        readings.shortTerm = shortTerm;
        readings.truePeakMax = truePeak;
        readings.seconds = 5;
        return readings;
    }

private slots:
    void init()
    {
        profile = std::make_unique<QTemporaryDir>();
        Preferences::setProfileFolder(profile->path());
    }

    // The bar's share is (short-term - target + 18) / 27, held at 0 when it would fall below. The
    // target's own mark is therefore at 18 / 27 whatever the target is.
    void showsTheFigures_data()
    {
        const double none = LoudnessReadings::NONE;
        QTest::addColumn<double>("target");
        QTest::addColumn<double>("limit");
        QTest::addColumn<LoudnessReadings>("readings");
        QTest::addColumn<QString>("shortTerm");
        QTest::addColumn<QString>("truePeak");
        QTest::addColumn<double>("bar");
        QTest::addColumn<double>("targetAt");
        QTest::addColumn<bool>("above");
        QTest::addColumn<bool>("over");
        // The bar spans 18 LU below the target to 9 above.
        QTest::newRow("nothing measured")
            << -23.0 << -1.0 << LoudnessReadings{} << u"\u2014 LUFS"_qs << u"TP \u2014 dBTP"_qs
            << 0.0 << 18.0 / 27 << false << false;
        QTest::newRow("on target")
            << -23.0 << -1.0 << reading(-23, -6.04) << u"\u221223.0 LUFS"_qs
            << u"TP \u22126.0 dBTP"_qs << 18.0 / 27 << 18.0 / 27 << false << false;
        // 2.5 LU above the target gives (2.5 + 18) / 27. The peak reads 0.9 and not 1.0 because
        // the nearest double to 0.95 is slightly smaller and rounds down.
        QTest::newRow("loud, peak just over")
            << -23.0 << -1.0 << reading(-20.5, -0.95) << u"\u221220.5 LUFS"_qs
            << u"TP \u22120.9 dBTP"_qs << 20.5 / 27 << 18.0 / 27 << true << true;
        // The limit itself is still allowed; only a peak above it turns the hold red. The loudness
        // is 0.9 below target, so 17.1 / 27.
        QTest::newRow("peak on the limit is not over")
            << -23.0 << -1.0 << reading(-23.9, -1.0) << u"\u221223.9 LUFS"_qs
            << u"TP \u22121.0 dBTP"_qs << 17.1 / 27 << 18.0 / 27 << false << false;
        // -60 would give -19 / 27, so the bar stops at 0 while the text still shows the real
        // figure.
        QTest::newRow("off the scale")
            << -23.0 << -1.0 << reading(-60, none) << u"\u221260.0 LUFS"_qs << u"TP \u2014 dBTP"_qs
            << 0.0 << 18.0 / 27 << false << false;
        // The same -23 lies 7 LU below a target of -16, so 11 / 27, and a peak of -1.5 is over the
        // limit of -2.
        QTest::newRow("another target and limit")
            << -16.0 << -2.0 << reading(-23, -1.5) << u"\u221223.0 LUFS"_qs
            << u"TP \u22121.5 dBTP"_qs << 11.0 / 27 << 18.0 / 27 << false << true;
    }

    void showsTheFigures()
    {
        QFETCH(double, target);
        QFETCH(double, limit);
        QFETCH(LoudnessReadings, readings);
        // The settings are stored before the refresh, which is when the model takes up the target.
        BroadcastPreferences::setLoudnessTarget(target);
        BroadcastPreferences::setTruePeakLimit(limit);
        LoudnessDisplayModel model;
        model.setSource([readings](bool) { return readings; });
        model.refresh();
        QTEST(model.shortTermText(), "shortTerm");
        QTEST(model.truePeakText(), "truePeak");
        QFETCH(double, bar);
        QFETCH(double, targetAt);
        // The fractions come from divisions by 27, so they are compared within a tolerance and not
        // for equality.
        QVERIFY2(std::abs(model.barFraction() - bar) < 1e-9,
                 qPrintable(QString::number(model.barFraction())));
        QVERIFY(std::abs(model.targetFraction() - targetAt) < 1e-9);
        QTEST(model.aboveTarget(), "above");
        QTEST(model.truePeakOver(), "over");
    }

    void readsTheChosenSourceAndTellsChanges()
    {
        LoudnessDisplayModel model;
        QList<bool> asked;
        LoudnessReadings current = reading(-30, -10);
        model.setSource([&](bool cue) {
            asked << cue;
            return cue ? reading(-18, -3) : current;
        });
        QSignalSpy changed(&model, &LoudnessDisplayModel::changed);
        model.refresh();
        QCOMPARE(model.shortTermText(), u"\u221230.0 LUFS"_qs);
        // Reads the source again but finds the same figures, so the count of changes stays at one.
        model.refresh();
        QCOMPARE(changed.size(), 1);
        // Switching to the cue reads at once, without a refresh; the third entry in the list of
        // calls is the one with true.
        model.setCue(true);
        QCOMPARE(model.shortTermText(), u"\u221218.0 LUFS"_qs);
        QCOMPARE(asked, (QList<bool>{false, false, true}));
        QCOMPARE(changed.size(), 2);
        // A new target shows at the next refresh, the figures unchanged.
        BroadcastPreferences::setLoudnessTarget(-18);
        model.refresh();
        QCOMPARE(changed.size(), 3);
        QCOMPARE(model.targetText(), u"target \u221218.0"_qs);
    }

    // A redraw costs the window: figures that moved below what is shown change nothing.
    void tellsAChangeOnlyWhenWhatItShowsChanges()
    {
        LoudnessDisplayModel model;
        // Shown as -23.0 and -6.0. The later -23.04 and -6.01 round to the same texts, but -23.06
        // becomes -23.1 and has to be told.
        LoudnessReadings current = reading(-23.02, -6.04);
        model.setSource([&](bool) { return current; });
        QSignalSpy changed(&model, &LoudnessDisplayModel::changed);
        model.refresh();
        QCOMPARE(changed.size(), 1);
        // More seconds, another momentary loudness, both figures still at their decimal.
        current.seconds = 9;
        current.momentary = -21;
        current.shortTerm = -23.04;
        current.truePeakMax = -6.01;
        model.refresh();
        QCOMPARE(changed.size(), 1);
        current.shortTerm = -23.06;
        model.refresh();
        QCOMPARE(changed.size(), 2);
        QCOMPARE(model.shortTermText(), u"\u221223.1 LUFS"_qs);
        // The bar follows the rounded figure, not the measured one: -23.1 is 0.1 below target, so
        // 17.9 / 27. Otherwise the bar would move while the number stood still.
        QVERIFY(std::abs(model.barFraction() - (27 - 9 - 0.1) / 27) < 1e-9);
        current.truePeakMax = -5.9;
        model.refresh();
        QCOMPARE(changed.size(), 3);
    }

    void aHiddenDisplayReadsNothing()
    {
        LoudnessDisplayModel model;
        int reads = 0;
        model.setSource([&](bool) {
            ++reads;
            return reading(-20, -3);
        });
        // While inactive, even an explicit refresh leaves the source alone. Becoming active reads
        // once by itself, so the display does not come up with old figures.
        model.setActive(false);
        model.refresh();
        QCOMPARE(reads, 0);
        model.setActive(true);
        QCOMPARE(reads, 1);
        QCOMPARE(model.shortTermText(), u"\u221220.0 LUFS"_qs);
    }

    // No timer: each block the measurement finishes is read once, by the display it is for.
    void readsEachBlockTheMeasurementFinishes()
    {
        LoudnessAnalyser onAir;
        LoudnessAnalyser cue;
        LoudnessDisplayModel model;
        model.follow(onAir, cue);
        QSignalSpy changed(&model, &LoudnessDisplayModel::changed);
        std::vector<qint16> tone(48000);
        // One second of a 1 kHz tone at 48000 samples a second. Its amplitude of 3277 is about a
        // tenth of full scale, 32768, hence the -20.0 expected as true peak.
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = qint16(std::lround(3277 * std::sin(2 * M_PI * 1000 * double(i) / 48000)));
        onAir.add(tone.data(), qint64(tone.size()), 48000, 1);
        // The figures arrive later through the event loop, so the test waits for the text in place
        // of comparing at once.
        QTRY_COMPARE(model.truePeakText(), u"TP \u221220.0 dBTP"_qs);
        const qsizetype seen = changed.size();
        // The cue's blocks are not this display's.
        cue.add(tone.data(), qint64(tone.size()), 48000, 1);
        // First waits until the cue's block is really finished, then lets pending events through.
        // Without both, the unchanged count could just mean that the news had not arrived yet.
        QTRY_COMPARE(cue.finishedBlocks(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(changed.size(), seen);
    }

    void settingsOutOfRangeReadAsDefaults()
    {
        // storeValue() puts the values in as they are, like a settings file with bad contents: a
        // target out of range, a limit that is not a number and a negative count of days. Each
        // getter has to fall back to its default.
        Preferences::storeValue(BroadcastPreferences::LOUDNESS_TARGET, 12.0);
        Preferences::storeValue(BroadcastPreferences::TRUE_PEAK_LIMIT, u"high"_qs);
        Preferences::storeValue(BroadcastPreferences::AS_RUN_RETENTION_DAYS, -4);
        QCOMPARE(BroadcastPreferences::loudnessTarget(), -23.0);
        QCOMPARE(BroadcastPreferences::truePeakLimit(), -1.0);
        QCOMPARE(BroadcastPreferences::asRunRetentionDays(), 90);
        // A value within range is kept, which shows that the 90 above was the fallback and not a
        // fixed answer.
        BroadcastPreferences::setAsRunRetentionDays(30);
        QCOMPARE(BroadcastPreferences::asRunRetentionDays(), 30);
    }
};

QTEST_GUILESS_MAIN(TestLoudnessDisplayModel)
#include "tst_loudnessdisplaymodel.moc"
