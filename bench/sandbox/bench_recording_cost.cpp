// What on-air recording costs the receiver: two tessavo-receiver --headless processes run side
// by side, each against a sandbox of its own with 8 reporters (one of them on air), one with
// recording off and one recording FLAC; their CPU and the bytes they write are measured over
// the same seconds. TESSAVO_BENCH_SECONDS sets the measured time (20 by default).
#include "ReceiverProcess.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int REPORTERS = 8;

// Bytes the process asked to write so far (its own writes, not the disk's caching).
qint64 processWrites(qint64 pid)
{
    QFile io(QStringLiteral("/proc/%1/io").arg(pid));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

qint64 folderBytes(const QString& folder)
{
    qint64 total = 0;
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files))
        total += file.size();
    return total;
}

void BM_RecordingCost(benchmark::State& state)
{
    const int seconds = qEnvironmentVariableIntValue("TESSAVO_BENCH_SECONDS") > 0
                            ? qEnvironmentVariableIntValue("TESSAVO_BENCH_SECONDS")
                            : 20;
    bench::ReceiverProcess off;
    bench::ReceiverProcess on;
    QString error;
    if (!off.start(REPORTERS, false, &error) || !on.start(REPORTERS, true, &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    // Both on air: the recording one has its file, then a few seconds more to settle.
    if (!bench::runUntil([&] { return folderBytes(on.recordings()) > 0; }, 60000, 100)) {
        state.SkipWithError("the recording receiver never recorded");
        return;
    }
    bench::runFor(5000);
    for (auto _ : state) {
        const double cpuOff = bench::processCpu(off.process.processId());
        const double cpuOn = bench::processCpu(on.process.processId());
        const qint64 writesOff = processWrites(off.process.processId());
        const qint64 writesOn = processWrites(on.process.processId());
        const qint64 fileBytes = folderBytes(on.recordings());
        bench::runFor(seconds * 1000);
        const double cpuOffUsed = bench::processCpu(off.process.processId()) - cpuOff;
        const double cpuOnUsed = bench::processCpu(on.process.processId()) - cpuOn;
        state.counters["cpu_off_percent"] = 100 * cpuOffUsed / seconds;
        state.counters["cpu_on_percent"] = 100 * cpuOnUsed / seconds;
        state.counters["cpu_on_over_off"] = cpuOffUsed > 0 ? cpuOnUsed / cpuOffUsed : 0;
        state.counters["writes_off_kB_per_s"] =
            double(processWrites(off.process.processId()) - writesOff) / 1024 / seconds;
        state.counters["writes_on_kB_per_s"] =
            double(processWrites(on.process.processId()) - writesOn) / 1024 / seconds;
        state.counters["file_growth_kB_per_s"] =
            double(folderBytes(on.recordings()) - fileBytes) / 1024 / seconds;
    }
    bench::stop(on.process);
    bench::stop(off.process);
}

} // namespace

BENCHMARK(BM_RecordingCost)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

int main(int argc, char** argv)
{
    return bench::runBenchmarks(argc, argv);
}
