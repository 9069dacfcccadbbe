// What the loudness measurement costs the playback of the audio on air, in one run: a minute
// of a mono stream played on a simulated 48 kHz stereo device (decoder, jitter buffer,
// output), once as it is and once with the loudness tap on the output, the measuring thread
// included, its figures read as often as the home screen reads them, the true-peak limit at the
// receiver's default. Reported as CPU per second of audio, in percent of one core, for a tone
// of -16 dBFS peaks (the sandbox reporters' level) and one of -3 dBFS, whose every block comes
// near the limit and has its true peak worked out in full.
#include "platform/audio/AudioPlayback.h"
#include "platform/audio/LoudnessAnalyser.h"
#include "platform/audio/LoudnessTapOutput.h"
#include "platform/audio/SimulatedAudioOutput.h"
#include "tests/support/FakeClock.h"

#include <QCoreApplication>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>

namespace {

constexpr int SOURCE_RATE = 44100;
constexpr int SECONDS = 60;

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

constexpr double TRUE_PEAK_LIMIT = -1;

QByteArray toneMessage(double dbfs)
{
    QByteArray body(1, static_cast<char>(FlvAudioHeader::make(FlvAudioHeader::PcmLittleEndian,
                                                              SOURCE_RATE, true, false)
                                             .byte()));
    for (int i = 0; i < SOURCE_RATE / 50; ++i) {
        const auto sample = static_cast<qint16>(std::lround(
            32767 * std::pow(10, dbfs / 20) * std::sin(2 * M_PI * 1000 * i / SOURCE_RATE)));
        body.append(static_cast<char>(sample & 0xff));
        body.append(static_cast<char>((sample >> 8) & 0xff));
    }
    return body;
}

// CPU seconds to play SECONDS of audio.
double play(bool measured, double dbfs)
{
    FakeClock clock;
    LoudnessAnalyser analyser;
    analyser.setTruePeakLimit(TRUE_PEAK_LIMIT);
    AudioPlayback playback(clock, [&]() -> std::unique_ptr<IAudioOutput> {
        auto device = std::make_unique<SimulatedAudioOutput>(clock, 48000, 2, 10);
        if (!measured)
            return device;
        return std::make_unique<LoudnessTapOutput>(std::move(device), analyser);
    });
    const QByteArray message = toneMessage(dbfs);
    const double start = processCpuSeconds();
    for (quint32 t = 0; t < SECONDS * 1000; t += 20) {
        playback.pushAudio(t, message);
        clock.advance(20);
        // The home screen reads the figures four times a second.
        if (measured && t % 250 == 0)
            static_cast<void>(analyser.readings());
    }
    analyser.flush();
    // The measuring thread's share counts too: wait until it has done everything.
    if (measured &&
        !QTest::qWaitFor([&] { return analyser.readings().seconds >= SECONDS - 1; }, 30000))
        return -1;
    return processCpuSeconds() - start;
}

void BM_LoudnessOnThePlayback(benchmark::State& state)
{
    const double dbfs = double(state.range(0));
    for (auto _ : state) {
        const double off = play(false, dbfs);
        const double on = play(true, dbfs);
        state.counters["off_percent_of_a_core"] = 100 * off / SECONDS;
        state.counters["on_percent_of_a_core"] = 100 * on / SECONDS;
        state.counters["difference_percent_of_a_core"] = 100 * (on - off) / SECONDS;
    }
}

} // namespace

BENCHMARK(BM_LoudnessOnThePlayback)
    ->ArgName("peak_dbfs")
    ->Arg(-16)
    ->Arg(-3)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
