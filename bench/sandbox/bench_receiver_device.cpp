// What the sound device costs the receiver: two tessavo-receiver --headless processes run side
// by side, each against a sandbox of its own with 8 reporters, all admitted (one of them on
// air, the cue sent to all). One plays on a private PulseAudio null sink and captures the cue
// from that server's microphone, which hears a tone handed over in 20 ms blocks; the other
// finds no sound server, so it neither plays nor captures. Their CPU is
// measured over the same seconds, TESSAVO_BENCH_RUNS windows (5 by default) of
// TESSAVO_BENCH_SECONDS each (20 by default); the counters are the medians of the windows.
// TESSAVO_BENCH_CUE=silent captures from a null sink's monitor instead of a tone, so the cue's
// silence gate stops sending.
// Beside them, in the same windows, the least any client of the sound server costs for the same
// work: pacat playing the device's format with the same buffer and top-ups, and parec capturing
// the cue's format in the same fragments (cpu_floor_percent). TESSAVO_BENCH_BASELINE names
// another build of the receiver, run on the same sound server as a third process, to compare
// two builds in one run (cpu_baseline_device_percent).
#include "ReceiverProcess.h"

#include "tests/support/PulseAudioFixture.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int REPORTERS = 8;

// Whatever the receiver plays on the device: 48 kHz stereo, a 40 ms buffer topped up by
// halves; the cue: 8 kHz mono in 20 ms fragments.
bool startFloorClients(QProcess& player, QProcess& recorder, QString* error)
{
    player.setStandardInputFile(QStringLiteral("/dev/zero"));
    player.setStandardOutputFile(QProcess::nullDevice());
    player.start(QStringLiteral("pacat"),
                 bench::strings({"--raw", "--format=s16le", "--rate=48000", "--channels=2",
                                 "--latency-msec=40", "--process-time-msec=20"}));
    recorder.setStandardOutputFile(QProcess::nullDevice());
    recorder.start(QStringLiteral("parec"),
                   bench::strings({"--raw", "--format=s16le", "--rate=8000", "--channels=1",
                                   "--latency-msec=20"}));
    if (!player.waitForStarted() || !recorder.waitForStarted()) {
        *error = QStringLiteral("pacat and parec are needed (scripts/install-deps)");
        return false;
    }
    return true;
}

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
    // The microphone hears its tone as a capture device delivers it, not in the sine source's
    // 2 s blocks.
    const QString steadyTone = QStringLiteral("tessavo_steady_tone");
    if (pulse.addSteadyToneSource(steadyTone, 440) < 0 ||
        pulse.pactl({QStringLiteral("set-default-source"), steadyTone}).isNull()) {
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
    bench::ReceiverProcess baseline;
    const QString baselineProgram = qEnvironmentVariable("TESSAVO_BENCH_BASELINE");
    QString error;
    if (!device.start(REPORTERS, false, &error) ||
        !headless.start(REPORTERS, false, &error, noServer) ||
        (!baselineProgram.isEmpty() &&
         !baseline.start(REPORTERS, false, &error, QProcessEnvironment::systemEnvironment(),
                         baselineProgram))) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    QProcess floorPlayer;
    QProcess floorRecorder;
    if (!startFloorClients(floorPlayer, floorRecorder, &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    const auto floorCpu = [&] {
        return bench::processCpu(floorPlayer.processId()) +
               bench::processCpu(floorRecorder.processId());
    };
    const auto baselineCpu = [&] {
        return baselineProgram.isEmpty() ? 0.0 : bench::processCpu(baseline.process.processId());
    };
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
    if (!bench::runUntil(
            [&] { return device.admitted >= REPORTERS && headless.admitted >= REPORTERS; }, 60000,
            100)) {
        state.SkipWithError("not every reporter was admitted");
        return;
    }
    bench::runFor(3000);
    for (auto _ : state) {
        std::vector<double> withDevice;
        std::vector<double> without;
        std::vector<double> floor;
        std::vector<double> baselineDevice;
        for (int run = 0; run < runs; ++run) {
            const double deviceBefore = bench::processCpu(device.process.processId());
            const double headlessBefore = bench::processCpu(headless.process.processId());
            const double floorBefore = floorCpu();
            const double baselineBefore = baselineCpu();
            bench::runFor(seconds * 1000);
            withDevice.push_back(
                100 * (bench::processCpu(device.process.processId()) - deviceBefore) / seconds);
            without.push_back(
                100 * (bench::processCpu(headless.process.processId()) - headlessBefore) / seconds);
            floor.push_back(100 * (floorCpu() - floorBefore) / seconds);
            baselineDevice.push_back(100 * (baselineCpu() - baselineBefore) / seconds);
        }
        const double deviceMedian = bench::percentile(withDevice, 0.5);
        const double withoutMedian = bench::percentile(without, 0.5);
        state.counters["cpu_device_percent"] = deviceMedian;
        state.counters["cpu_device_min"] = bench::percentile(withDevice, 0);
        state.counters["cpu_device_max"] = bench::percentile(withDevice, 1);
        state.counters["cpu_no_device_percent"] = withoutMedian;
        state.counters["cpu_floor_percent"] = bench::percentile(floor, 0.5);
        if (!baselineProgram.isEmpty())
            state.counters["cpu_baseline_device_percent"] = bench::percentile(baselineDevice, 0.5);
        state.counters["device_over_no_device"] =
            withoutMedian > 0 ? deviceMedian / withoutMedian : 0;
        state.counters["written_device_mib"] = bench::writtenMiB(device.process.processId());
        state.counters["written_no_device_mib"] = bench::writtenMiB(headless.process.processId());
        state.counters["admitted_device"] = device.admitted;
        state.counters["admitted_no_device"] = headless.admitted;
    }
    if (streamCount(pulse, QStringLiteral("sink-inputs")) == 0)
        state.SkipWithError("the receiver stopped playing on the sink");
    bench::stop(floorPlayer);
    bench::stop(floorRecorder);
    bench::stop(device.process);
    bench::stop(headless.process);
    bench::stop(baseline.process);
}

} // namespace

BENCHMARK(BM_ReceiverOnSoundDevice)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

int main(int argc, char** argv)
{
    return bench::runBenchmarks(argc, argv);
}
