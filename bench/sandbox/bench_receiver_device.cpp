// What the sound device costs the receiver: two tessavo-receiver --headless processes run side
// by side, each against a sandbox of its own with 8 reporters (one of them on air, the cue sent
// to all). One plays on a private PulseAudio null sink and captures the cue from that server's
// microphone; the other finds no sound server, so it neither plays nor captures. Their CPU is
// measured over the same seconds, TESSAVO_BENCH_RUNS windows (5 by default) of
// TESSAVO_BENCH_SECONDS each (20 by default); the counters are the medians of the windows.
// TESSAVO_BENCH_CUE=silent captures from a null sink's monitor instead of a tone, so the cue's
// silence gate stops sending.
#include "ReceiverProcess.h"

#include "tests/support/PulseAudioFixture.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int REPORTERS = 8;

int setting(const char* name, int fallback)
{
    const int value = qEnvironmentVariableIntValue(name);
    return value > 0 ? value : fallback;
}

// Lines of `pactl list short <what>`: playback streams on the sink, captures of a source.
int streamCount(PulseAudioFixture& pulse, const QString& what)
{
    const QString listed = pulse.pactl({QStringLiteral("list"), QStringLiteral("short"), what});
    return int(listed.split(u'\n', Qt::SkipEmptyParts).size());
}

void BM_ReceiverOnSoundDevice(benchmark::State& state)
{
    const int seconds = setting("TESSAVO_BENCH_SECONDS", 20);
    const int runs = setting("TESSAVO_BENCH_RUNS", 5);
    PulseAudioFixture pulse;
    if (!pulse.start(440, 48000)) {
        state.SkipWithError(qPrintable(pulse.error()));
        return;
    }
    if (qgetenv("TESSAVO_BENCH_CUE") == "silent") {
        const QString sink = QStringLiteral("tessavo_cue_in");
        if (pulse.loadModule(QStringLiteral("module-null-sink"),
                             {QStringLiteral("sink_name=") + sink}) < 0 ||
            pulse.pactl({QStringLiteral("set-default-source"), sink + QStringLiteral(".monitor")})
                .isNull()) {
            state.SkipWithError(qPrintable(pulse.error()));
            return;
        }
    }
    // The fixture pointed this process, and so the first receiver, at its server.
    QProcessEnvironment noServer = QProcessEnvironment::systemEnvironment();
    noServer.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:/nonexistent/native"));

    bench::ReceiverProcess device;
    bench::ReceiverProcess headless;
    QString error;
    if (!device.start(REPORTERS, false, &error) ||
        !headless.start(REPORTERS, false, &error, noServer)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    if (!bench::runUntil(
            [&] {
                return streamCount(pulse, QStringLiteral("sink-inputs")) > 0 &&
                       streamCount(pulse, QStringLiteral("source-outputs")) > 0;
            },
            60000, 200)) {
        state.SkipWithError("the receiver neither played on the sink nor captured the cue");
        return;
    }
    // Every reporter admitted, on both, before the first window.
    bench::runFor(8000);
    for (auto _ : state) {
        std::vector<double> withDevice;
        std::vector<double> without;
        for (int run = 0; run < runs; ++run) {
            const double deviceBefore = bench::processCpu(device.process.processId());
            const double headlessBefore = bench::processCpu(headless.process.processId());
            bench::runFor(seconds * 1000);
            withDevice.push_back(
                100 * (bench::processCpu(device.process.processId()) - deviceBefore) / seconds);
            without.push_back(
                100 * (bench::processCpu(headless.process.processId()) - headlessBefore) / seconds);
        }
        const double deviceMedian = bench::percentile(withDevice, 0.5);
        const double withoutMedian = bench::percentile(without, 0.5);
        state.counters["cpu_device_percent"] = deviceMedian;
        state.counters["cpu_device_min"] = bench::percentile(withDevice, 0);
        state.counters["cpu_device_max"] = bench::percentile(withDevice, 1);
        state.counters["cpu_no_device_percent"] = withoutMedian;
        state.counters["device_over_no_device"] =
            withoutMedian > 0 ? deviceMedian / withoutMedian : 0;
    }
    if (streamCount(pulse, QStringLiteral("sink-inputs")) == 0)
        state.SkipWithError("the receiver stopped playing on the sink");
    bench::stop(device.process);
    bench::stop(headless.process);
}

} // namespace

BENCHMARK(BM_ReceiverOnSoundDevice)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

int main(int argc, char** argv)
{
    return bench::runBenchmarks(argc, argv);
}
