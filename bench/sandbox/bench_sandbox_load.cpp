// Load on one sandbox: N simulated reporters (tones, keep-alives every 5 s, admitted by a small
// receiver here) and two receiver-side clients joined to the same shared objects. One of the
// two writes a property ten times a second; each write is timed from the write to the last of
// the two notifications (the writer's "success", the other's "change"), which the server sends
// after those to every reporter. Also the sandbox process's CPU per reporter.
// TESSAVO_BENCH_SECONDS sets the measured time (10 by default).
#include "SandboxProcess.h"

#include "platform/rtmp/INetConnection.h"
#include "platform/rtmp/IRemoteSharedObject.h"
#include "platform/rtmp/RtmpFactory.h"
#include "platform/time/SystemClock.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <set>

namespace {

const QString CONTROL = QStringLiteral("Tessavo-channelControl-31");
const QString COMMAND = QStringLiteral("strChannelControl");
const QString PROBE = QStringLiteral("bench-probe");

struct Party
{
    // Declared before the shared object, which is connected through it, so that it is destroyed
    // after it.
    std::unique_ptr<INetConnection> connection;
    std::unique_ptr<IRemoteSharedObject> control;
};

// Connects, then joins the control object, waiting up to 10 seconds for each step. The order
// matters: the object is requested with the connection's URI and attached to the live connection.
// False means one of the waits ran out.
bool join(RtmpFactory& factory, const QString& url, Party& party)
{
    party.connection = factory.createConnection();
    party.connection->setCallHandler([](const QString&, const QVariantList&) {});
    party.connection->connect(url);
    if (!bench::runUntil([&] { return party.connection->isConnected(); }, 10000))
        return false;
    party.control = factory.getRemote(CONTROL, party.connection->uri(), false);
    party.control->connect(party.connection.get());
    return bench::runUntil([&] { return party.control->isConnected(); }, 10000);
}

// Admits the reporters one at a time, as a receiver would: ALLOWED (again every 2 s until
// acknowledged), then OPEN.
class Admitter
{
public:
    // Keeps a reference to the shared object, which must therefore outlive the admitter; the clock
    // is used only in here.
    Admitter(IRemoteSharedObject& control, SystemClock& clock) : _control(control)
    {
        QObject::connect(&control, &IRemoteSharedObject::sync, &_context,
                         [this](const QList<SharedObjectChange>& changes) {
                             // Only "change" counts, which leaves out the "success" reported for
                             // this client's own ALLOWED and OPEN writes. The text comes from the
                             // object's current data, not from the change itself.
                             for (const SharedObjectChange& c : changes)
                                 if (c.name == COMMAND && c.code == QLatin1String("change"))
                                     onCommand(_control.data().value(COMMAND).toString());
                         });
        _resend.setInterval(2000);
        QObject::connect(&_resend, &QTimer::timeout, &_context, [this] {
            if (!_current.isEmpty())
                _control.setProperty(COMMAND, QStringLiteral("ALLOWED ") + _current);
        });
        _resend.start();
        control.setProperty(QStringLiteral("keepalive-rcvr"),
                            QStringLiteral("%1 5 15").arg(clock.currentMSecsSinceEpoch()));
        // A request written before the handler was connected may raise no further change, so the
        // value already there is handled once by hand.
        onCommand(control.data().value(COMMAND).toString());
    }
    int admitted() const { return int(_admitted.size()); }

private:
    // One id is handled at a time. "AUTH a" queues a and, with nobody current, sends "ALLOWED a";
    // "AUTH b" then only waits. "ACK a" counts a, writes OPEN and goes straight on to "ALLOWED b".
    // An ACK for an id other than the current one is ignored.
    void onCommand(const QString& value)
    {
        // Splitting an empty value still gives one empty field, so first() is valid even before
        // anything was written; value(1) gives an empty string when there is no id.
        const QStringList fields = value.split(QLatin1Char(' '));
        const QString id = fields.value(1);
        if (fields.first() == QLatin1String("AUTH") && !_admitted.count(id) && id != _current) {
            _waiting.push_back(id);
        } else if (fields.first() == QLatin1String("ACK") && id == _current) {
            _admitted.insert(id);
            _current.clear();
            _control.setProperty(COMMAND, QStringLiteral("OPEN"));
        }
        // Reached after either branch, so a new request starts at once when idle and an ACK starts
        // the next one without waiting for the timer.
        if (_current.isEmpty() && !_waiting.empty()) {
            _current = _waiting.front();
            _waiting.erase(_waiting.begin());
            _control.setProperty(COMMAND, QStringLiteral("ALLOWED ") + _current);
        }
    }

    IRemoteSharedObject& _control;
    // The receiver object for both connections, as the class is no QObject itself; its destruction
    // cuts them.
    QObject _context;
    QTimer _resend;
    QString _current;
    std::vector<QString> _waiting;
    std::set<QString> _admitted;
};

void BM_SharedObjectFanOut(benchmark::State& state)
{
    const int reporters = int(state.range(0));
    const int seconds = qEnvironmentVariableIntValue("TESSAVO_BENCH_SECONDS") > 0
                            ? qEnvironmentVariableIntValue("TESSAVO_BENCH_SECONDS")
                            : 10;
    for (auto _ : state) {
        // Every iteration builds a new sandbox, clients and admitter, so no admitted reporters or
        // property values carry over between reporter counts.
        QTemporaryDir folder;
        bench::Sandbox sandbox;
        if (!sandbox.start({QStringLiteral("--reporters"), QString::number(reporters),
                            QStringLiteral("--seed"),
                            bench::seedWithReporters(folder.path(), reporters),
                            QStringLiteral("--control-port"), QStringLiteral("off")})) {
            state.SkipWithError(qPrintable(sandbox.error));
            return;
        }
        SystemClock clock;
        RtmpFactory factory(clock);
        Party writer, other;
        if (!join(factory, sandbox.url(), writer) || !join(factory, sandbox.url(), other)) {
            state.SkipWithError("the receiver-side clients could not join");
            return;
        }
        Admitter admitter(*writer.control, clock);
        // Admission is one by one, so it takes longer with more reporters; the limit of 240
        // seconds covers them all together. Probing starts only with the full number on, or the
        // load would be less than the reported count.
        if (!bench::runUntil([&] { return admitter.admitted() == reporters; }, 240000)) {
            state.SkipWithError("not every reporter was admitted");
            return;
        }

        // Microseconds since the start, for writes and notifications alike.
        QElapsedTimer precise;
        precise.start();
        std::map<int, qint64> written, lastSeen;
        std::map<int, int> seenBy;
        for (IRemoteSharedObject* object : {writer.control.get(), other.control.get()}) {
            QObject::connect(object, &IRemoteSharedObject::sync, object,
                             [&, object](const QList<SharedObjectChange>& changes) {
                                 for (const SharedObjectChange& c : changes) {
                                     if (c.name != PROBE)
                                         continue;
                                     const int probe = object->data().value(PROBE).toInt();
                                     // Both clients write to the same entry, so the later
                                     // notification wins. A probe written at 1200000 µs and seen
                                     // at 1203000 and 1205000 ends with a count of 2 and a latency
                                     // of 5 ms.
                                     lastSeen[probe] = precise.nsecsElapsed() / 1000;
                                     ++seenBy[probe];
                                 }
                             });
        }
        // Starts at 1 because toInt() gives 0 for a missing or unreadable value, which must not
        // pass for a real probe.
        int next = 1;
        QTimer probes;
        probes.setInterval(100);
        QObject::connect(&probes, &QTimer::timeout, &probes, [&] {
            // Stamped before the write, so the time spent in setProperty is part of the latency.
            // The number goes up only in the next statement, which keeps both under the same key.
            written[next] = precise.nsecsElapsed() / 1000;
            writer.control->setProperty(PROBE, next++);
        });

        // Read after admission, so the CPU figure leaves out start-up and sign-in.
        const double cpuBefore = bench::processCpu(sandbox.process.processId());
        probes.start();
        bench::runFor(seconds * 1000);
        probes.stop();
        const double cpu = bench::processCpu(sandbox.process.processId()) - cpuBefore;
        // Gives the last probes time to arrive. The CPU was read just before, so this wait is not
        // charged to the measured seconds.
        bench::runFor(500);

        std::vector<double> latencies;
        // A probe seen by only one client has no complete latency; it is left out here and counted
        // as lost below.
        for (const auto& [probe, at] : written)
            if (seenBy[probe] >= 2)
                latencies.push_back(double(lastSeen[probe] - at) / 1000.0);
        // Reports the measuring window alone as the iteration's time, without the set-up.
        state.SetIterationTime(seconds);
        state.counters["reporters"] = reporters;
        state.counters["probes"] = double(latencies.size());
        state.counters["lost_probes"] = double(written.size() - latencies.size());
        state.counters["median_ms"] = bench::percentile(latencies, 0.5);
        state.counters["p99_ms"] = bench::percentile(latencies, 0.99);
        state.counters["sandbox_cpu_s"] = cpu;
        // Share of one core for each reporter: 0.8 CPU seconds over 10 seconds with 20 reporters
        // gives 0.4.
        state.counters["cpu_pct_per_reporter"] = cpu / seconds / reporters * 100;
    }
}
BENCHMARK(BM_SharedObjectFanOut)
    ->Arg(10)
    ->Arg(20)
    ->Arg(30)
    ->Arg(40)
    ->Arg(50)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::runBenchmarks(argc, argv);
}
