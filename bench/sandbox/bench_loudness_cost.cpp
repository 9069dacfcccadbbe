// What measuring loudness costs the receiver: two tessavo-receiver --headless processes run
// side by side on a private sound server at 48 kHz, each against a sandbox of its own with 3
// reporters (one of them on air, the cue on), one with loudness measurement off and one with
// it on; their CPU is measured over the same seconds. TESSAVO_BENCH_SECONDS sets the measured time
// (30 by default). The difference is given in percent of one core. TESSAVO_BENCH_BASELINE names
// another build folder (say, of main before a change): its receiver runs beside them, measuring,
// and its difference to the one that does not is given too.
#include "ReceiverProcess.h"

#include "tests/support/PulseAudioFixture.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int REPORTERS = 3;

void BM_LoudnessCost(benchmark::State& state)
{
    const int seconds = qEnvironmentVariableIntValue("TESSAVO_BENCH_SECONDS") > 0
                            ? qEnvironmentVariableIntValue("TESSAVO_BENCH_SECONDS")
                            : 30;
    PulseAudioFixture pulse;
    if (!pulse.start(440, 48000)) {
        state.SkipWithError(qPrintable(pulse.error()));
        return;
    }
    bench::ReceiverProcess off;
    bench::ReceiverProcess on;
    bench::ReceiverProcess baseline;
    const QString baselineBuild = qEnvironmentVariable("TESSAVO_BENCH_BASELINE");
    off.loudness = false;
    QString error;
    if (!off.start(REPORTERS, false, &error) || !on.start(REPORTERS, false, &error) ||
        (!baselineBuild.isEmpty() &&
         !baseline.start(REPORTERS, false, &error, QProcessEnvironment::systemEnvironment(),
                         baselineBuild +
                             QStringLiteral("/apps/tessavo-receiver/tessavo-receiver")))) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    const int playing = baselineBuild.isEmpty() ? 2 : 3;
    // Signed in, a reporter on air and its audio playing in both.
    if (!bench::runUntil(
            [&] {
                return pulse
                           .pactl({QStringLiteral("list"), QStringLiteral("short"),
                                   QStringLiteral("sink-inputs")})
                           .split(u'\n', Qt::SkipEmptyParts)
                           .size() >= playing;
            },
            60000, 200)) {
        state.SkipWithError("the receivers never played");
        return;
    }
    bench::runFor(5000);
    for (auto _ : state) {
        const double cpuOff = bench::processCpu(off.process.processId());
        const double cpuOn = bench::processCpu(on.process.processId());
        const double cpuBaseline =
            baselineBuild.isEmpty() ? 0 : bench::processCpu(baseline.process.processId());
        bench::runFor(seconds * 1000);
        const double cpuOffUsed = bench::processCpu(off.process.processId()) - cpuOff;
        const double cpuOnUsed = bench::processCpu(on.process.processId()) - cpuOn;
        if (!baselineBuild.isEmpty()) {
            const double used = bench::processCpu(baseline.process.processId()) - cpuBaseline;
            state.counters["baseline_difference_percent_of_a_core"] =
                100 * (used - cpuOffUsed) / seconds;
        }
        state.counters["cpu_off_percent"] = 100 * cpuOffUsed / seconds;
        state.counters["cpu_on_percent"] = 100 * cpuOnUsed / seconds;
        state.counters["difference_percent_of_a_core"] = 100 * (cpuOnUsed - cpuOffUsed) / seconds;
    }
    if (!baselineBuild.isEmpty())
        bench::stop(baseline.process);
    bench::stop(on.process);
    bench::stop(off.process);
}

} // namespace

BENCHMARK(BM_LoudnessCost)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

int main(int argc, char** argv)
{
    return bench::runBenchmarks(argc, argv);
}
