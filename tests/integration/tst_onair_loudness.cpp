// The loudness of what the programme output plays, on the real path: a sandbox reporter's
// steady reference tone in each codec reporters send, over RTMP to the receiver's connection,
// decoded, resampled to the private sound server's 44.1 kHz stereo, played and measured as
// the device gets it. The reference cases are those of EBU Tech 3341 (cases 1 and 2: a 1 kHz
// sine at -23 and -33 dBFS reads -23 and -33 LUFS). The reporter sends mono, weighted as dual
// mono: heard on both loudspeakers, as the playback copies it to both channels.
#include "tests/support/FakeMicrophone.h"
#include "tests/support/PulseAudioFixture.h"
#include "tests/support/RecordingAlertPresenter.h"
#include "tests/support/sandbox/SandboxFixture.h"
#include "tests/support/sandbox/SandboxSignIn.h"

#include "platform/audio/MediaRtmpFactory.h"
#include "platform/net/AvailabilityProbe.h"
#include "platform/time/SystemClock.h"
#include "receiver/Preferences.h"
#include "receiver/net/ReceiverConnection.h"
#include "receiver/services/OnAirLoudness.h"
#include "shared/net/APIClient.h"
#include "shared/net/WebApi.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

constexpr int LONG_WAIT_MS = 60000;
// The short-term window and a block more.
constexpr double SETTLED_SECONDS = 3.5;
constexpr double PEAK_SECONDS = 1;

QString describe(const LoudnessReadings& r)
{
    return QStringLiteral("momentary %1, short-term %2, integrated %3 LUFS, true peak %4 dBTP")
        .arg(r.momentary)
        .arg(r.shortTerm)
        .arg(r.integrated)
        .arg(r.truePeakMax);
}

bool near(double value, double expected, double tolerance)
{
    return std::isfinite(value) && std::abs(value - expected) <= tolerance;
}

} // namespace

Q_DECLARE_METATYPE(ToneSource::Codec)

class TestOnAirLoudness : public QObject
{
    Q_OBJECT

private:
    SystemClock clock;
    WebApi webApi;
    PulseAudioFixture pulse;
    FakeMicrophone mic;

    // The on-air figures once seconds more of audio are measured since `from` seconds.
    static LoudnessReadings after(OnAirLoudness& loudness, double from, double seconds)
    {
        // Reading now and then keeps the windows worked out.
        static_cast<void>(QTest::qWaitFor(
            [&] { return loudness.onAir().seconds >= from + seconds; }, LONG_WAIT_MS));
        return loudness.onAir();
    }

private slots:
    void initTestCase() { QVERIFY2(pulse.start(), qPrintable(pulse.error())); }

    void aReferenceToneReadsItsLevel_data()
    {
        QTest::addColumn<ToneSource::Codec>("codec");
        QTest::addColumn<double>("tolerance");
        QTest::addColumn<double>("peakTolerance"); // above the tone's peak
        QTest::addColumn<bool>("secondLevel");
        // Lossless: the reference cases' tolerance.
        QTest::newRow("pcm") << ToneSource::Codec::Pcm << 0.1 << 2.0 << true;
        // Lossy codecs change a tone's loudness a little and its peaks more (they code what is
        // heard, not the wave), never to anywhere near full scale.
        QTest::newRow("speex") << ToneSource::Codec::Speex << 0.5 << 6.0 << false;
        // Its encoder codes a steady 1 kHz tone some 2 dB low.
        QTest::newRow("nellymoser") << ToneSource::Codec::Nellymoser << 2.5 << 6.0 << false;
        QTest::newRow("aac") << ToneSource::Codec::Aac << 0.5 << 6.0 << false;
    }

    void aReferenceToneReadsItsLevel()
    {
        QFETCH(ToneSource::Codec, codec);
        QFETCH(double, tolerance);
        QFETCH(double, peakTolerance);
        QFETCH(bool, secondLevel);
        QTemporaryDir profile;
        QVERIFY(profile.isValid());
        Preferences::setProfileFolder(profile.path());
        SandboxFixture sandbox;
        SandboxFixture::Options options;
        options.reporters = 1;
        options.codec = codec;
        QVERIFY2(sandbox.start(options), qPrintable(sandbox.errorString()));
        QVERIFY(sandbox.command(QStringLiteral("reporter 1 tone 1000 -23")).contains(u"ok"_qs));
        APIClient::configure(clock, sandbox.clientSettings());
        RecordingAlertPresenter alerts(&clock);
        OnAirLoudness loudness;
        MediaRtmpFactory media(clock);
        media.setOutputWrapper(loudness.outputWrapper());
        const SandboxSignIn account = SandboxSignIn::signIn(u"newsroom"_qs, u"sandbox-newsroom"_qs);
        QVERIFY(account.user && account.client && account.client->Region());
        auto connection = std::make_unique<ReceiverConnection>(
            clock, media, webApi, alerts,
            [this] { return std::make_unique<AvailabilityProbe>(clock); }, sandbox.address());
        connection->blnPrimaryReceiver = true;
        connection->setMicMicrophone(&mic);
        connection->connect(account.user, account.client);

        // The first reporter goes on air by itself.
        QTRY_VERIFY_WITH_TIMEOUT(loudness.onAir().seconds > 0, LONG_WAIT_MS);
        LoudnessReadings r = after(loudness, 0, SETTLED_SECONDS);
        QVERIFY2(near(r.shortTerm, -23, tolerance) && near(r.momentary, -23, tolerance) &&
                     near(r.integrated, -23, tolerance),
                 qPrintable(describe(r)));
        // A sine's true peak is its peak, once the start (a step into the tone) is behind. Where
        // the jitter buffer drops audio it splices the tone: a step of up to twice the peak,
        // which the interpolated wave overshoots by up to a tenth, some 1.5 dB above the peak.
        loudness.onAirAnalyser().reset();
        r = after(loudness, 0, PEAK_SECONDS);
        QVERIFY2(r.truePeakMax >= -23 - 0.3 && r.truePeakMax <= -23 + peakTolerance,
                 qPrintable(describe(r)));

        if (secondLevel) {
            QVERIFY(sandbox.command(QStringLiteral("reporter 1 tone 1000 -33")).contains(u"ok"_qs));
            r = after(loudness, r.seconds, SETTLED_SECONDS);
            QVERIFY2(near(r.shortTerm, -33, tolerance) && near(r.momentary, -33, tolerance),
                     qPrintable(describe(r)));
        }
        connection->dispose();
        APIClient::releaseInstance();
    }
};

QTEST_GUILESS_MAIN(TestOnAirLoudness)
#include "tst_onair_loudness.moc"
