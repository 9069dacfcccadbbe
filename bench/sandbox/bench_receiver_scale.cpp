// The headless receiver at scale: tessavo-receiver --headless against a sandbox of its own with
// N reporters (100, 250 and 500; more than one process simulates them, 125 in each, silent but
// the first), every one admitted with the cue on, one on air. Once all are admitted, its CPU over
// TESSAVO_BENCH_RUNS windows (3 by default) of TESSAVO_BENCH_SECONDS each (10 by default), and the
// pages it has written. TESSAVO_BENCH_BASELINE names another build of the receiver, run beside it
// in the same windows on a sandbox of its own, to compare two builds in one run;
// TESSAVO_BENCH_PROGRAM measures another build in place of this one's.
#include "ReceiverProcess.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

namespace {

constexpr int REPORTERS_PER_PROCESS = 125;

int setting(const char* name, int fallback)
{
    const int value = qEnvironmentVariableIntValue(name);
    return value > 0 ? value : fallback;
}

struct Figures
{
    std::vector<double> cpu;
    double writtenMiB = 0;
};

void report(benchmark::State& state, const std::string& prefix, const Figures& figures)
{
    state.counters[prefix + "cpu_percent"] = bench::percentile(figures.cpu, 0.5);
    state.counters[prefix + "cpu_min"] = bench::percentile(figures.cpu, 0);
    state.counters[prefix + "cpu_max"] = bench::percentile(figures.cpu, 1);
    state.counters[prefix + "written_mib"] = figures.writtenMiB;
}

void BM_HeadlessReceiverScale(benchmark::State& state)
{
    const int reporters = int(state.range(0));
    const int seconds = setting("TESSAVO_BENCH_SECONDS", 10);
    const int runs = setting("TESSAVO_BENCH_RUNS", 3);
    const QString baselineProgram = qEnvironmentVariable("TESSAVO_BENCH_BASELINE");
    const QString program = qEnvironmentVariable("TESSAVO_BENCH_PROGRAM");
    // No sound server: the receiver neither plays nor captures, so what is measured is the
    // core.
    QProcessEnvironment noServer = QProcessEnvironment::systemEnvironment();
    noServer.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:/nonexistent/native"));

    bench::ReceiverProcess subject;
    bench::ReceiverProcess baseline;
    subject.reportersPerProcess = REPORTERS_PER_PROCESS;
    baseline.reportersPerProcess = REPORTERS_PER_PROCESS;
    QString error;
    QElapsedTimer admission;
    admission.start();
    if (!subject.start(reporters, false, &error, noServer, program) ||
        (!baselineProgram.isEmpty() &&
         !baseline.start(reporters, false, &error, noServer, baselineProgram))) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    const auto allAdmitted = [&] {
        return subject.admitted >= reporters &&
               (baselineProgram.isEmpty() || baseline.admitted >= reporters);
    };
    if (!bench::runUntil(allAdmitted, 300000, 100)) {
        state.SkipWithError(qPrintable(QStringLiteral("admitted %1 and %2 of %3")
                                           .arg(subject.admitted)
                                           .arg(baseline.admitted)
                                           .arg(reporters)));
        return;
    }
    const double admittedSeconds = double(admission.elapsed()) / 1000;
    // Cue streams published and the first keep-alives answered before the first window.
    bench::runFor(5000);
    for (auto _ : state) {
        Figures measured;
        Figures base;
        for (int run = 0; run < runs; ++run) {
            const double before = bench::processCpu(subject.process.processId());
            const double baseBefore =
                baselineProgram.isEmpty() ? 0 : bench::processCpu(baseline.process.processId());
            bench::runFor(seconds * 1000);
            measured.cpu.push_back(100 * (bench::processCpu(subject.process.processId()) - before) /
                                   seconds);
            if (!baselineProgram.isEmpty())
                base.cpu.push_back(
                    100 * (bench::processCpu(baseline.process.processId()) - baseBefore) / seconds);
        }
        measured.writtenMiB = bench::writtenMiB(subject.process.processId());
        report(state, "", measured);
        state.counters["admitted"] = subject.admitted;
        state.counters["admitted_seconds"] = admittedSeconds;
        if (!baselineProgram.isEmpty()) {
            base.writtenMiB = bench::writtenMiB(baseline.process.processId());
            report(state, "baseline_", base);
            const double baseMedian = bench::percentile(base.cpu, 0.5);
            state.counters["cpu_over_baseline"] =
                baseMedian > 0 ? bench::percentile(measured.cpu, 0.5) / baseMedian : 0;
        }
    }
    if (subject.admitted != reporters)
        state.SkipWithError("the receiver removed or admitted reporters while measured");
}

} // namespace

BENCHMARK(BM_HeadlessReceiverScale)
    ->Arg(100)
    ->Arg(250)
    ->Arg(500)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

int main(int argc, char** argv)
{
    return bench::runBenchmarks(argc, argv);
}
