/*
 * Runs the sandbox as a child process and measures processes from the outside. Sandbox::start
 * launches the program, collects its output in a signal handler and waits in runUntil for the
 * "ready" line or the program's exit. Waiting means a nested event loop, so a QCoreApplication
 * must exist and the caller's own signals and timers keep firing meanwhile. stop() instead blocks
 * until the process has ended or its time-outs run out.
 */
#pragma once

// What the sandbox benchmarks share: running the event loop, reading a process's CPU time,
// and starting the tessavo-sandbox program on a loopback address of its own.

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <vector>

#include <unistd.h>

namespace bench {

// Runs the event loop until done() or the time-out.
inline bool runUntil(const std::function<bool()>& done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(20);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    // Asked once more, so a condition that came true just before the time-out still counts as
    // success.
    return done();
}

inline void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// CPU seconds (user + system) a running process has used so far.
inline double processCpu(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The program name stands in parentheses and may itself hold spaces or brackets, so splitting
    // starts after the last one. The state is then index 0, and user and system ticks are 11 and
    // 12: 250 and 50 ticks at 100 a second give 3.0.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
}

inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Rounds to the nearest rank without interpolating: for 10 values p = 0.95 gives index 9, the
    // largest. The min keeps the index inside the list.
    const auto at = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[at];
}

inline void stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(10000))
        process.kill();
    process.waitForFinished(5000);
}

// The tessavo-sandbox program on 127.0.0.x, port 1935, until destroyed.
class Sandbox
{
public:
    QString address;
    QProcess process;
    QStringList output;
    QString error;

    bool start(const QStringList& arguments)
    {
#ifdef TESSAVO_SANDBOX_PROGRAM
        const QString program = QStringLiteral(TESSAVO_SANDBOX_PROGRAM);
#else
        const QString program;
#endif
        if (program.isEmpty()) {
            error = QStringLiteral("the tessavo-sandbox program is not built");
            return false;
        }
        // Each attempt picks a new last part from 20 to 249, so an address already in use does not
        // end the run.
        for (int attempt = 0; attempt < 8; ++attempt) {
            address =
                QStringLiteral("127.0.0.%1").arg(QRandomGenerator::global()->bounded(20, 250));
            _ready = false;
            QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, [this] {
                while (process.canReadLine()) {
                    const QString line = QString::fromUtf8(process.readLine()).trimmed();
                    // The stored output is capped, but "ready" is still recognized beyond the cap.
                    if (output.size() < 10000)
                        output << line;
                    _ready = _ready || line == QLatin1String("ready");
                }
            });
            process.start(program, QStringList{QStringLiteral("--address"), address,
                                               QStringLiteral("--profile"), _profile.path(),
                                               QStringLiteral("--no-stdin")} +
                                       arguments);
            runUntil([&] { return _ready || process.state() == QProcess::NotRunning; }, 30000);
            if (_ready)
                return true;
            // The next attempt connects a handler again, so this one is removed first.
            QObject::disconnect(&process, &QProcess::readyReadStandardOutput, nullptr, nullptr);
            stop(process);
        }
        error = QStringLiteral("the sandbox did not start: ") + output.join(QLatin1Char('\n'));
        return false;
    }

    QString url(const QString& application = QStringLiteral("Pendrake")) const
    {
        return QStringLiteral("rtmp://%1/%2").arg(address, application);
    }

    ~Sandbox()
    {
        // Runs before the members are destroyed, so the program has been stopped when its profile
        // folder is deleted.
        stop(process);
    }

private:
    QTemporaryDir _profile;
    bool _ready = false;
};

} // namespace bench
