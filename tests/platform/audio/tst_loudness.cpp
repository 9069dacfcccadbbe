#include "platform/audio/AudioPlayback.h"
#include "platform/audio/LoudnessAnalyser.h"
#include "platform/audio/LoudnessMeter.h"
#include "platform/audio/LoudnessTapOutput.h"
#include "platform/audio/SimulatedAudioOutput.h"
#include "tests/support/FakeClock.h"

#include <QTest>

#include <cmath>
#include <vector>

// Loudness against the reference signals of the broadcasters' meter test set (EBU Tech 3341):
// steady 1 kHz sines whose loudness and tones whose true peak between samples are known. Mono
// is weighted as dual mono (heard on both loudspeakers): a mono sine reads as the same sine on
// both stereo channels.
class TestLoudness : public QObject
{
    Q_OBJECT

private slots:
    void readsTheLevelOfASine_data();
    void readsTheLevelOfASine();
    void findsTheTruePeakBetweenSamples_data();
    void findsTheTruePeakBetweenSamples();
    void aTruePeakRisesAtMostSixDbAboveTheSamples();
    void aLimitKeepsEveryTruePeakThatCouldPassIt_data();
    void aLimitKeepsEveryTruePeakThatCouldPassIt();
    void aTruePeakAfterAGapReadsAsWithout();
    void gatesSilenceOutOfTheIntegratedLoudness();
    void keepsCountingAcrossAChangeOfRate();
    void startsAfreshAtAReset();
    void measuresWhatThePlaybackPlays();
    void dropsWhatWasMeasuredBeforeAReset();

private:
    // Interleaved frames of a sine; right: the right channel's amplitude (stereo only).
    static std::vector<qint16> sine(int rate, int channels, double hz, double dbfs, double seconds,
                                    double phase = 0, double rightDbfs = 0,
                                    bool rightSilent = false);
};

std::vector<qint16> TestLoudness::sine(int rate, int channels, double hz, double dbfs,
                                       double seconds, double phase, double rightDbfs,
                                       bool rightSilent)
{
    const auto frames = static_cast<qint64>(rate * seconds);
    std::vector<qint16> samples(static_cast<size_t>(frames * channels));
    const double amplitude = 32767 * std::pow(10, dbfs / 20);
    const double right = rightSilent ? 0 : 32767 * std::pow(10, rightDbfs / 20);
    for (qint64 i = 0; i < frames; ++i) {
        const double wave = std::sin(2 * M_PI * hz * double(i) / rate + phase);
        samples[size_t(i * channels)] = static_cast<qint16>(std::lround(amplitude * wave));
        if (channels == 2)
            samples[size_t(i * 2 + 1)] = static_cast<qint16>(
                std::lround((rightDbfs != 0 || rightSilent ? right : amplitude) * wave));
    }
    return samples;
}

void TestLoudness::readsTheLevelOfASine_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<double>("dbfs");
    QTest::addColumn<bool>("rightSilent");
    QTest::addColumn<double>("lufs");
    // Tech 3341 cases 1 and 2: the sine on both channels reads its level.
    QTest::newRow("stereo -23 dBFS") << 2 << -23.0 << false << -23.0;
    QTest::newRow("stereo -33 dBFS") << 2 << -33.0 << false << -33.0;
    QTest::newRow("mono -23 dBFS, dual mono") << 1 << -23.0 << false << -23.0;
    QTest::newRow("mono -18 dBFS, dual mono") << 1 << -18.0 << false << -18.0;
    // One loudspeaker of two: half the power.
    QTest::newRow("left only -23 dBFS") << 2 << -23.0 << true << -26.0;
}

void TestLoudness::readsTheLevelOfASine()
{
    QFETCH(int, channels);
    QFETCH(double, dbfs);
    QFETCH(bool, rightSilent);
    QFETCH(double, lufs);
    LoudnessMeter meter;
    const std::vector<qint16> samples = sine(48000, channels, 1000, dbfs, 20, 0, 0, rightSilent);
    // In pieces, as audio arrives.
    const qint64 frames = qint64(samples.size()) / channels;
    for (qint64 at = 0; at < frames; at += 4800)
        meter.add(samples.data() + at * channels, qMin<qint64>(4800, frames - at), 48000, channels);
    const LoudnessReadings readings = meter.readings();
    QVERIFY2(std::abs(readings.momentary - lufs) <= 0.1,
             qPrintable(QString::number(readings.momentary)));
    QVERIFY2(std::abs(readings.shortTerm - lufs) <= 0.1,
             qPrintable(QString::number(readings.shortTerm)));
    QVERIFY2(std::abs(readings.integrated - lufs) <= 0.1,
             qPrintable(QString::number(readings.integrated)));
    QCOMPARE(readings.seconds, 20.0);
}

void TestLoudness::findsTheTruePeakBetweenSamples_data()
{
    QTest::addColumn<double>("hz");
    QTest::addColumn<double>("phase");
    QTest::addColumn<double>("samplePeakDbfs");
    // Each starts at its first sample; a tone that starts at its crest overshoots there.
    // A quarter of the rate, 45 degrees off: every sample is at 0.707 of the peak, which lies
    // halfway between two samples (Tech 3341 case 19 at -6 dBTP).
    QTest::newRow("12 kHz, peak between samples") << 12000.0 << M_PI / 4 << -9.03;
    // The same tone on its samples: the sample peak is the true peak.
    QTest::newRow("12 kHz, peak on samples") << 12000.0 << M_PI / 2 << -6.02;
    // Tech 3341 cases 15 and 16: 576 Hz, two phases.
    QTest::newRow("576 Hz") << 576.0 << 0.0 << -6.03;
    QTest::newRow("1152 Hz") << 1152.0 << 0.0 << -6.02;
}

void TestLoudness::findsTheTruePeakBetweenSamples()
{
    QFETCH(double, hz);
    QFETCH(double, phase);
    QFETCH(double, samplePeakDbfs);
    const std::vector<qint16> samples = sine(48000, 1, hz, -6.02, 2, phase);
    int largest = 0;
    for (qint16 s : samples)
        largest = qMax(largest, std::abs(int(s)));
    QVERIFY2(std::abs(20 * std::log10(largest / 32767.0) - samplePeakDbfs) < 0.1,
             qPrintable(QString::number(20 * std::log10(largest / 32767.0))));
    LoudnessMeter meter;
    meter.add(samples.data(), qint64(samples.size()), 48000, 1);
    const double peak = meter.readings().truePeakMax;
    // The test set's tolerance: +0.2 / -0.4 dB.
    QVERIFY2(peak >= -6.02 - 0.4 && peak <= -6.02 + 0.2, qPrintable(QString::number(peak)));
}

// The samples that push the meter's 4x interpolation highest between two samples: each the
// sign of the interpolation filter's tap it meets (a Hann-windowed sinc of 49 taps, the halfway
// phase), at amplitude.
static std::vector<qint16> worstCaseForTheInterpolation(double amplitude)
{
    constexpr int TAPS = 49;
    constexpr int FACTOR = 4;
    std::vector<qint16> samples(4800, 0);
    int k = 0;
    for (int j = FACTOR / 2; j < TAPS; j += FACTOR, ++k) {
        const double m = j - (TAPS - 1) / 2.0;
        const double tap = std::sin(m * M_PI / FACTOR) / (m * M_PI / FACTOR) *
                           (0.5 * (1 - std::cos(2 * M_PI * j / (TAPS - 1))));
        samples[size_t(2400 - k)] =
            static_cast<qint16>(std::lround(tap >= 0 ? amplitude : -amplitude));
    }
    return samples;
}

void TestLoudness::aTruePeakRisesAtMostSixDbAboveTheSamples()
{
    // The bound the limit relies on, against the worst the interpolation can be driven to.
    const std::vector<qint16> samples = worstCaseForTheInterpolation(8000);
    for (int rate : {44100, 48000}) {
        LoudnessMeter meter;
        meter.add(samples.data(), qint64(samples.size()), rate, 1);
        const double rise = meter.readings().truePeakMax - 20 * std::log10(8000 / 32768.0);
        // Near the bound, or this is not the worst case.
        QVERIFY2(rise > 5 && rise <= LoudnessMeter::TRUE_PEAK_RISE_DB,
                 qPrintable(QString::number(rise)));
    }
}

void TestLoudness::aLimitKeepsEveryTruePeakThatCouldPassIt_data()
{
    QTest::addColumn<double>("hz");
    QTest::addColumn<double>("phase");
    QTest::addColumn<double>("truePeakDbtp");
    QTest::addColumn<double>("limit");
    QTest::addColumn<bool>("exact");
    // Above the limit, also where the samples stay 3 dB under it (12 kHz, 45 degrees off).
    QTest::newRow("12 kHz between samples, over the limit")
        << 12000.0 << M_PI / 4 << -0.5 << -1.0 << true;
    QTest::newRow("576 Hz, over the limit") << 576.0 << 0.0 << -0.5 << -1.0 << true;
    // Samples within 6 dB under the limit: worked out in full.
    QTest::newRow("1152 Hz, 5 dB under") << 1152.0 << 0.0 << -6.02 << -1.0 << true;
    QTest::newRow("12 kHz between samples, at a lower limit")
        << 12000.0 << M_PI / 4 << -6.02 << -6.0 << true;
    // Samples more than 6 dB under it (-9 dBFS): the highest sample counts.
    QTest::newRow("12 kHz between samples, samples 8 dB under")
        << 12000.0 << M_PI / 4 << -6.02 << -1.0 << false;
}

void TestLoudness::aLimitKeepsEveryTruePeakThatCouldPassIt()
{
    QFETCH(double, hz);
    QFETCH(double, phase);
    QFETCH(double, truePeakDbtp);
    QFETCH(double, limit);
    QFETCH(bool, exact);
    const std::vector<qint16> samples = sine(48000, 1, hz, truePeakDbtp, 2, phase);
    LoudnessMeter meter;
    meter.setTruePeakLimit(limit);
    for (qint64 at = 0; at < qint64(samples.size()); at += 19200)
        meter.add(samples.data() + at, qMin<qint64>(19200, qint64(samples.size()) - at), 48000, 1);
    const double peak = meter.readings().truePeakMax;
    int largest = 0;
    for (qint16 s : samples)
        largest = qMax(largest, std::abs(int(s)));
    const double samplePeak = 20 * std::log10(largest / 32768.0);
    if (exact)
        QVERIFY2(peak >= truePeakDbtp - 0.4 && peak <= truePeakDbtp + 0.2,
                 qPrintable(QString::number(peak)));
    else
        QVERIFY2(std::abs(peak - samplePeak) < 0.01, qPrintable(QString::number(peak)));
}

void TestLoudness::aTruePeakAfterAGapReadsAsWithout()
{
    // Loud stretches with silence between, in blocks as they come: the second block of each
    // silence is too quiet to be worked out in full, so each loud one follows a gap; one ends
    // at its crest, the next starts at its trough. The hold reads as where every block is.
    std::vector<qint16> samples;
    for (int loud = 0; loud < 6; ++loud) {
        const std::vector<qint16> part = sine(48000, 1, 300, -1.5, 0.4, M_PI / 2 + M_PI * loud);
        samples.insert(samples.end(), part.begin(), part.end());
        samples.insert(samples.end(), 2 * 19200, 0);
    }
    LoudnessMeter limited;
    limited.setTruePeakLimit(-1);
    LoudnessMeter everywhere;
    for (qint64 at = 0; at < qint64(samples.size()); at += 19200) {
        limited.add(samples.data() + at, 19200, 48000, 1);
        everywhere.add(samples.data() + at, 19200, 48000, 1);
    }
    QVERIFY2(std::abs(limited.readings().truePeakMax - everywhere.readings().truePeakMax) < 0.01,
             qPrintable(QString::number(limited.readings().truePeakMax) + u' ' +
                        QString::number(everywhere.readings().truePeakMax)));
}

void TestLoudness::gatesSilenceOutOfTheIntegratedLoudness()
{
    LoudnessMeter meter;
    const std::vector<qint16> tone = sine(48000, 1, 1000, -23, 10);
    const std::vector<qint16> silence(48000 * 10, 0);
    meter.add(silence.data(), qint64(silence.size()), 48000, 1);
    QVERIFY(!LoudnessReadings::has(meter.readings().integrated));
    QVERIFY(!LoudnessReadings::has(meter.readings().truePeakMax));
    meter.add(tone.data(), qint64(tone.size()), 48000, 1);
    meter.add(silence.data(), qint64(silence.size()), 48000, 1);
    const LoudnessReadings readings = meter.readings();
    QVERIFY2(std::abs(readings.integrated + 23) <= 0.1,
             qPrintable(QString::number(readings.integrated)));
    // The windows are of the silence at the end.
    QVERIFY(!LoudnessReadings::has(readings.shortTerm));
    QCOMPARE(readings.seconds, 30.0);
}

void TestLoudness::keepsCountingAcrossAChangeOfRate()
{
    LoudnessMeter meter;
    const std::vector<qint16> at48 = sine(48000, 2, 1000, -20, 10);
    const std::vector<qint16> at44 = sine(44100, 2, 1000, -30, 10, 0, -26);
    meter.add(at48.data(), qint64(at48.size()) / 2, 48000, 2);
    meter.add(at44.data(), qint64(at44.size()) / 2, 44100, 2);
    const LoudnessReadings readings = meter.readings();
    // -30 and -26 dBFS on the two channels: -27.5 LUFS; with 10 s of -20 that is ~-22.6.
    QVERIFY2(std::abs(readings.shortTerm + 27.46) <= 0.1,
             qPrintable(QString::number(readings.shortTerm)));
    const double expected = 10 * std::log10((std::pow(10, -2.0) + std::pow(10, -2.746)) / 2);
    QVERIFY2(std::abs(readings.integrated - expected) <= 0.15,
             qPrintable(QString::number(readings.integrated) + u' ' + QString::number(expected)));
    QVERIFY2(std::abs(readings.truePeakMax + 20) <= 0.2,
             qPrintable(QString::number(readings.truePeakMax)));
}

void TestLoudness::startsAfreshAtAReset()
{
    LoudnessMeter meter;
    const std::vector<qint16> loud = sine(48000, 1, 1000, -10, 5);
    const std::vector<qint16> quiet = sine(48000, 1, 1000, -30, 5);
    meter.add(loud.data(), qint64(loud.size()), 48000, 1);
    meter.reset();
    QCOMPARE(meter.readings(), LoudnessReadings{});
    meter.add(quiet.data(), qint64(quiet.size()), 48000, 1);
    const LoudnessReadings readings = meter.readings();
    QVERIFY2(std::abs(readings.integrated + 30) <= 0.1,
             qPrintable(QString::number(readings.integrated)));
    QVERIFY2(std::abs(readings.truePeakMax + 30) <= 0.2,
             qPrintable(QString::number(readings.truePeakMax)));
}

void TestLoudness::measuresWhatThePlaybackPlays()
{
    // A mono stream of linear PCM at 44.1 kHz, played on a stereo device at 48 kHz: the
    // decoder, the jitter buffer and the volume stand between the stream and what is measured.
    FakeClock clock;
    LoudnessAnalyser analyser;
    AudioPlayback playback(clock, [&clock, &analyser]() -> std::unique_ptr<IAudioOutput> {
        return std::make_unique<LoudnessTapOutput>(
            std::make_unique<SimulatedAudioOutput>(clock, 48000, 2, 5), analyser);
    });
    constexpr int RATE = 44100;
    const double amplitude = 32767 * std::pow(10, -23.0 / 20);
    QByteArray message(
        1, static_cast<char>(
               FlvAudioHeader::make(FlvAudioHeader::PcmLittleEndian, RATE, true, false).byte()));
    for (int i = 0; i < RATE / 50; ++i) {
        const auto sample =
            static_cast<qint16>(std::lround(amplitude * std::sin(2 * M_PI * 1000 * i / RATE)));
        message.append(static_cast<char>(sample & 0xff));
        message.append(static_cast<char>((sample >> 8) & 0xff));
    }
    for (quint32 t = 0; t < 12000; t += 20) {
        playback.pushAudio(t, message);
        clock.advance(20);
    }
    clock.advance(500);
    analyser.flush();
    QTRY_VERIFY(analyser.readings().seconds >= 11.5 &&
                LoudnessReadings::has(analyser.readings().shortTerm));
    const LoudnessReadings readings = analyser.readings();
    QVERIFY2(std::abs(readings.integrated + 23) <= 0.1,
             qPrintable(QString::number(readings.integrated)));
    QVERIFY2(std::abs(readings.shortTerm + 23) <= 0.1,
             qPrintable(QString::number(readings.shortTerm)));
    QVERIFY2(std::abs(readings.truePeakMax + 23) <= 0.3,
             qPrintable(QString::number(readings.truePeakMax)));

    // Half the volume is what the listener hears: 6 dB less.
    playback.setVolume(0.5);
    for (quint32 t = 12000; t < 18000; t += 20) {
        playback.pushAudio(t, message);
        clock.advance(20);
    }
    analyser.flush();
    QTRY_VERIFY(analyser.readings().seconds >= 17.5);
    QVERIFY2(std::abs(analyser.readings().shortTerm + 29.02) <= 0.15,
             qPrintable(QString::number(analyser.readings().shortTerm)));
}

void TestLoudness::dropsWhatWasMeasuredBeforeAReset()
{
    LoudnessAnalyser analyser;
    const std::vector<qint16> loud = sine(48000, 1, 1000, -10, 3);
    const std::vector<qint16> quiet = sine(48000, 1, 1000, -30, 3);
    analyser.add(loud.data(), qint64(loud.size()), 48000, 1);
    // Still being measured when the reset comes.
    analyser.reset();
    QCOMPARE(analyser.readings(), LoudnessReadings{});
    analyser.add(quiet.data(), qint64(quiet.size()), 48000, 1);
    analyser.flush();
    QTRY_VERIFY(analyser.readings().seconds >= 3.0);
    QCOMPARE(analyser.readings().seconds, 3.0);
    QVERIFY2(std::abs(analyser.readings().truePeakMax + 30) <= 0.2,
             qPrintable(QString::number(analyser.readings().truePeakMax)));
}

QTEST_GUILESS_MAIN(TestLoudness)
#include "tst_loudness.moc"
