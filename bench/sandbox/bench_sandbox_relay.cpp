// CPU of relaying one live audio stream (AAC, 128 kbit/s, published by ffmpeg in real time) to
// 20 players: the sandbox's media server against nginx-rtmp on the same machine, in one run.
// The players are RTMP clients in this process; only the servers' CPU is counted.
// TESSAVO_BENCH_SECONDS sets the measured time (10 by default).
#include "SandboxProcess.h"

#include "tests/support/NginxRtmpServer.h"

#include "platform/rtmp/NetConnection.h"
#include "platform/rtmp/NetStream.h"
#include "platform/time/SystemClock.h"

#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using bench::strings;

constexpr int PLAYERS = 20;

// One RTMP client. The stream is built on the connection and declared after it, so it is destroyed
// first.
struct Player
{
    std::unique_ptr<NetConnection> connection;
    std::unique_ptr<NetStream> stream;
    qint64 messages = 0;
};

// Publishes, plays, and gives the server's CPU seconds over the measured time (or -1).
double relayCpu(const QString& url, qint64 serverPid, int seconds, QString* error)
{
    // The stream lasts 30 s longer than the measured time, which covers the longest wait for the
    // players: with 10 s measured it runs for 40 s. A publisher that fails to start isn't noticed
    // here but shows up below, as players that hear nothing.
    QProcess publisher;
    publisher.start(QStringLiteral("ffmpeg"),
                    strings({"-hide_banner", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
                             "sine=frequency=440:sample_rate=44100", "-ac", "2", "-c:a", "aac",
                             "-b:a", "128k", "-f", "flv", "-t"})
                        << QString::number(seconds + 30) << url + QStringLiteral("/relay"));
    // Declared before the players, so it is destroyed after the connections that were built with
    // it.
    SystemClock clock;
    std::vector<std::unique_ptr<Player>> players;
    for (int i = 0; i < PLAYERS; ++i) {
        auto player = std::make_unique<Player>();
        player->connection = std::make_unique<NetConnection>(clock);
        player->connection->setObjectEncoding(INetConnection::ObjectEncoding::Amf0);
        player->connection->setCallHandler([](const QString&, const QVariantList&) {});
        player->stream = std::make_unique<NetStream>(player->connection.get());
        // The handlers capture the plain pointer because the unique_ptr is moved into the vector
        // below; the Player itself stays where it is on the heap.
        Player* raw = player.get();
        QObject::connect(raw->stream.get(), &NetStream::audioMessage, raw->stream.get(),
                         [raw](quint32, const QByteArray&) { ++raw->messages; });
        // Connected before the connection is opened, so that the success status can't be missed;
        // play() is called only once that status arrives.
        QObject::connect(raw->connection.get(), &INetConnection::netStatus, raw->connection.get(),
                         [raw](const QString& code, const QVariantMap&) {
                             if (code == QLatin1String("NetConnection.Connect.Success"))
                                 raw->stream->play(QStringLiteral("relay"));
                         });
        raw->connection->connect(url);
        players.push_back(std::move(player));
    }
    // Each player must have at least 11 messages, so the measurement starts with all of them being
    // served.
    auto everyoneHears = [&] {
        return std::all_of(players.begin(), players.end(),
                           [](const auto& p) { return p->messages > 10; });
    };
    if (!bench::runUntil(everyoneHears, 30000)) {
        *error = QStringLiteral("not every player hears the stream");
        bench::stop(publisher);
        return -1;
    }
    // Only the difference between two readings counts, which leaves out the server's start and the
    // players' connecting.
    const double before = bench::processCpu(serverPid);
    bench::runFor(seconds * 1000);
    const double cpu = bench::processCpu(serverPid) - before;
    // Closed after the second reading, so the cost of disconnecting isn't counted either.
    for (auto& p : players)
        p->connection->close();
    bench::stop(publisher);
    return cpu;
}

// Measures the two servers one after the other with the same relayCpu(), each in a block that ends
// its server's life before the next step, so they never compete for the machine.
void BM_RelayToTwentyPlayers(benchmark::State& state)
{
    // An unset, zero, negative or non-numeric variable gives the default of 10.
    const int seconds = qEnvironmentVariableIntValue("TESSAVO_BENCH_SECONDS") > 0
                            ? qEnvironmentVariableIntValue("TESSAVO_BENCH_SECONDS")
                            : 10;
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) {
        state.SkipWithError("needs ffmpeg");
        return;
    }
    for (auto _ : state) {
        QString error;
        double sandboxCpu = -1;
        {
            bench::Sandbox sandbox;
            // Without reporters, the sandbox's CPU time holds no simulated reporters' work beside
            // the relaying.
            if (!sandbox.start({QStringLiteral("--reporters"), QStringLiteral("0"),
                                QStringLiteral("--control-port"), QStringLiteral("off")})) {
                state.SkipWithError(qPrintable(sandbox.error));
                return;
            }
            sandboxCpu = relayCpu(sandbox.url(), sandbox.process.processId(), seconds, &error);
        }
        double nginxCpu = -1;
        // Skipped after a failed sandbox run, so that error still holds the first failure's text.
        if (sandboxCpu >= 0) {
            NginxRtmpServer nginx;
            if (nginx.start())
                nginxCpu = relayCpu(nginx.url(), nginx.processId(), seconds, &error);
            else
                error = nginx.error();
        }
        if (sandboxCpu < 0 || nginxCpu < 0) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        // Reports the measured window as the iteration's time, leaving out starting the servers
        // and connecting the players; UseManualTime() below makes the library take this value.
        state.SetIterationTime(seconds);
        state.counters["players"] = PLAYERS;
        state.counters["sandbox_cpu_s"] = sandboxCpu;
        state.counters["nginx_cpu_s"] = nginxCpu;
        // Above 1 the sandbox used more CPU than nginx: 0.3 s against 0.2 s gives 1.5. A zero
        // reading for nginx gives 0 instead of a division by zero.
        state.counters["sandbox_vs_nginx"] = nginxCpu > 0 ? sandboxCpu / nginxCpu : 0;
    }
}
BENCHMARK(BM_RelayToTwentyPlayers)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::runBenchmarks(argc, argv);
}
