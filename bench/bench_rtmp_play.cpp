// CPU seconds of our RTMP client playing one live audio stream from nginx-rtmp, against
// ffmpeg playing the same stream at the same time (`ffmpeg -i rtmp://... -f null -`), and
// against ffmpeg copying it without decoding. nginx and the publishing ffmpeg are started here,
// on loopback. TESSAVO_BENCH_SECONDS sets the playing time (30 by default).
#include "bench/BenchSupport.h"
#include "tests/support/NginxRtmpServer.h"

#include "platform/rtmp/NetConnection.h"
#include "platform/rtmp/NetStream.h"
#include "platform/time/SystemClock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

namespace {

using bench::processCpu;
using bench::stop;
using bench::strings;

// Polls seldom: what the measured run costs should be what the client costs.
bool runUntil(const std::function<bool()>& done, int timeoutMs)
{
    // Looks every 100 ms instead of the default 20, so about 10 wake-ups a second instead of 50
    // are charged to this process.
    return bench::runUntil(done, timeoutMs, 100);
}

// Adds user and system time, seconds and microseconds apart: 1 s 250000 us user and 0 s 500000 us
// system give 1.75.
double cpuSeconds(const rusage& usage)
{
    return double(usage.ru_utime.tv_sec) + double(usage.ru_stime.tv_sec) +
           (double(usage.ru_utime.tv_usec) + double(usage.ru_stime.tv_usec)) / 1e6;
}

double selfCpu()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return cpuSeconds(usage);
}

struct Peers
{
    NginxRtmpServer nginx;
    QProcess publisher;
    QString error;

    QString url(const QString& stream = {}) const { return nginx.url(stream); }

    bool start(int seconds)
    {
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) {
            error = QStringLiteral("needs ffmpeg");
            return false;
        }
        if (!nginx.start()) {
            error = nginx.error();
            return false;
        }
        // A 44.1 kHz stereo AAC stream at 128 kbit/s, in real time, for longer than we play.
        publisher.start(QStringLiteral("ffmpeg"),
                        strings({"-hide_banner", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
                                 "sine=frequency=440:sample_rate=44100", "-ac", "2", "-c:a", "aac",
                                 "-b:a", "128k", "-f", "flv", "-t"})
                            << QString::number(seconds + 20) << url(QStringLiteral("bench")));
        return publisher.waitForStarted() ||
               ((error = QStringLiteral("ffmpeg did not start")), false);
    }

    ~Peers() { stop(publisher); }
};

// An ffmpeg that plays the stream without end; we read its CPU time and stop it.
QProcess* startPlayer(Peers& peers, const QStringList& codec)
{
    // Has no parent, so the caller owns it. An empty codec list makes ffmpeg decode the audio; "-c
    // copy" passes the packets through.
    auto* p = new QProcess;
    p->start(QStringLiteral("ffmpeg"), strings({"-hide_banner", "-loglevel", "error", "-i"})
                                           << peers.url(QStringLiteral("bench")) << codec
                                           << strings({"-f", "null", "-"}));
    return p;
}

void BM_PlayLiveStream(benchmark::State& state)
{
    // An unset or non-numeric variable reads as 0, so it falls back to 30 just as zero and
    // negative values do.
    const int seconds = qEnvironmentVariableIntValue("TESSAVO_BENCH_SECONDS") > 0
                            ? qEnvironmentVariableIntValue("TESSAVO_BENCH_SECONDS")
                            : 30;
    for (auto _ : state) {
        Peers peers;
        if (!peers.start(seconds)) {
            state.SkipWithError(qPrintable(peers.error));
            return;
        }
        // Clock, connection and stream are declared in order of dependence, so they are destroyed
        // in reverse.
        SystemClock clock;
        NetConnection connection(clock);
        NetStream stream(&connection);
        qint64 messages = 0;
        qint64 bytes = 0;
        QObject::connect(&stream, &NetStream::audioMessage, &stream,
                         [&](quint32, const QByteArray& body) {
                             ++messages;
                             bytes += body.size();
                         });
        // Playing before the publisher arrives is fine: nginx sends the stream when it starts.
        QObject::connect(&connection, &INetConnection::netStatus, &connection,
                         [&](const QString& code, const QVariantMap&) {
                             // The stream can be played only over an accepted connection, so
                             // play() waits for this status.
                             if (code == QLatin1String("NetConnection.Connect.Success"))
                                 stream.play(QStringLiteral("bench"));
                         });
        connection.connect(peers.url());
        // Waiting for the first audio message keeps connecting and the handshake out of the
        // measured window.
        if (!runUntil([&] { return messages > 0; }, 20000)) {
            state.SkipWithError("no audio from nginx");
            return;
        }

        // Both ffmpeg players run in the same window as ours; their figures include their
        // own start-up, ours does not (we were playing already).
        std::unique_ptr<QProcess> decoder(startPlayer(peers, {}));
        std::unique_ptr<QProcess> copier(startPlayer(peers, strings({"-c", "copy"})));
        // Snapshots of the running totals: the counters report the differences, so audio received
        // during the warm-up does not count.
        const qint64 before = messages;
        const qint64 bytesBefore = bytes;
        const double start = selfCpu();
        QTimer playing;
        playing.setSingleShot(true);
        playing.start(seconds * 1000);
        // The timer ends the window; the longer limit is a backstop. For 30 seconds the window is
        // 30000 ms and the limit 35000.
        runUntil([&] { return !playing.isActive(); }, seconds * 1000 + 5000);
        // Our own time is read first, so reading the players' figures is not charged to the
        // client. Those must be read before stop(), because a process's /proc entry goes away with
        // it.
        const double ours = selfCpu() - start;
        const double ffmpegDecoding = processCpu(decoder->processId());
        const double ffmpegCopying = processCpu(copier->processId());
        const qint64 received = messages - before;
        stop(*decoder);
        stop(*copier);
        stream.close();
        connection.close();

        // Reports the playing time as the iteration's time, as UseManualTime expects, instead of a
        // measured one that would include start-up and shutdown.
        state.SetIterationTime(seconds);
        state.counters["seconds_played"] = seconds;
        state.counters["messages"] = double(received);
        state.counters["kbytes"] = double(bytes - bytesBefore) / 1024;
        state.counters["client_cpu_s"] = ours;
        state.counters["ffmpeg_null_cpu_s"] = ffmpegDecoding;
        state.counters["ffmpeg_copy_cpu_s"] = ffmpegCopying;
        // Below 1 means the client used less CPU than ffmpeg: 0.3 s against 1.5 s gives 0.2. A
        // figure of 0, or the -1 of a failed read, gives ratio 0.
        state.counters["client_vs_ffmpeg_null"] = ffmpegDecoding > 0 ? ours / ffmpegDecoding : 0;
        state.counters["client_vs_ffmpeg_copy"] = ffmpegCopying > 0 ? ours / ffmpegCopying : 0;
    }
}
// One iteration, since each one starts its own servers and plays for the full time.
BENCHMARK(BM_PlayLiveStream)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

// BENCHMARK_MAIN would create no QCoreApplication, which the event loops here need.
int main(int argc, char** argv)
{
    return bench::runBenchmarks(argc, argv);
}
