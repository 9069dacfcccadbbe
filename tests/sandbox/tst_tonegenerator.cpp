#include "sandbox/reporters/ToneGenerator.h"

#include <QTest>

#include <algorithm>
#include <cmath>

// A reporter's voice: its swelling tone, and the steady reference tone the loudness checks use.
class TestToneGenerator : public QObject
{
    Q_OBJECT

private:
    static int peakOf(const std::vector<qint16>& samples)
    {
        int peak = 0;
        for (qint16 s : samples)
            peak = std::max(peak, std::abs(int(s)));
        return peak;
    }

    // The largest step between neighbours: a click where the wave jumps.
    static int largestStep(const std::vector<qint16>& samples)
    {
        int step = 0;
        for (size_t i = 1; i < samples.size(); ++i)
            step = std::max(step, std::abs(int(samples[i]) - int(samples[i - 1])));
        return step;
    }

private slots:
    void aSteadyToneHoldsItsPeakLevel_data()
    {
        QTest::addColumn<double>("dbfs");
        QTest::newRow("-23 dBFS") << -23.0;
        QTest::newRow("-33 dBFS") << -33.0;
        QTest::newRow("full scale") << 0.0;
    }

    void aSteadyToneHoldsItsPeakLevel()
    {
        QFETCH(double, dbfs);
        ToneGenerator tone(440, 16000);
        tone.setSteady(1000, dbfs);
        QCOMPARE(tone.pitchHz(), 1000.0);
        const double expected = 32767 * std::pow(10, dbfs / 20);
        // Every 200 ms holds the peak: the level does not swell.
        for (int block = 0; block < 10; ++block) {
            const int peak = peakOf(tone.generate(3200));
            QVERIFY2(std::abs(peak - expected) <= expected * 0.002 + 1,
                     qPrintable(QString::number(peak) + u' ' + QString::number(expected)));
        }
    }

    void itsOwnToneSwellsAgainWithoutAClick()
    {
        ToneGenerator tone(440, 16000);
        std::vector<qint16> samples = tone.generate(16000);
        tone.setSteady(1000, -6);
        const std::vector<qint16> steady = tone.generate(1600);
        tone.setSwell();
        const std::vector<qint16> swell = tone.generate(32000);
        QCOMPARE(tone.pitchHz(), 440.0);
        samples.insert(samples.end(), steady.begin(), steady.end());
        samples.insert(samples.end(), swell.begin(), swell.end());
        // A 1 kHz sine at half scale moves at most 2 pi 1000 / 16000 of it between samples.
        QVERIFY(largestStep(samples) <= int(32767 * 0.5 * 2 * M_PI * 1001.5 / 16000) + 2);
        // The swell goes between 0.2 and 0.4 of full scale.
        const int peak = peakOf(swell);
        QVERIFY2(peak > 32767 * 0.38 && peak <= 32767 * 0.4 + 1, qPrintable(QString::number(peak)));
    }
};

QTEST_GUILESS_MAIN(TestToneGenerator)
#include "tst_tonegenerator.moc"
