/*
 * Runs the sandbox program as a child process and waits for it to print a line reading exactly
 * "ready". When that doesn't happen, start() stops the child and tries again at another random
 * loopback address. Call url() only after start() has returned true, since address is empty before
 * the first attempt and holds a failed pick after the last.
 */
#pragma once

// The tessavo-sandbox program as a benchmark peer, on a loopback address of its own.

#include "bench/BenchSupport.h"
#include "sandbox/webapi/ReporterSeed.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace bench {

#ifdef TESSAVO_SOURCE_DIR
// The committed seed with as many more reporter accounts as the run needs, each of whom may
// stream: every reporter of a run is admitted.
inline QString seedWithReporters(const QString& folder, int count)
{
    return ::seedWithReporters(QStringLiteral(TESSAVO_SOURCE_DIR "/sandbox/webapi-seed.json"),
                               folder, count, true);
}
#endif

inline QString sandboxProgram()
{
#ifdef TESSAVO_SANDBOX_PROGRAM
    return QStringLiteral(TESSAVO_SANDBOX_PROGRAM);
#else
    return {};
#endif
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
        const QString program = sandboxProgram();
        if (program.isEmpty()) {
            error = QStringLiteral("the tessavo-sandbox program is not built");
            return false;
        }
        // bounded() excludes its upper limit, so the last number runs from 20 to 249. Two
        // sandboxes can draw the same one; a child that exits because of it just leads to a new
        // draw.
        for (int attempt = 0; attempt < 8; ++attempt) {
            address =
                QStringLiteral("127.0.0.%1").arg(QRandomGenerator::global()->bounded(20, 250));
            _ready = false;
            QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, [this] {
                while (process.canReadLine()) {
                    const QString line = QString::fromUtf8(process.readLine()).trimmed();
                    // The cap limits only what is kept for the error text; later lines are still
                    // read and checked for "ready".
                    if (output.size() < 10000)
                        output << line;
                    _ready = _ready || line == QLatin1String("ready");
                }
            });
            process.start(program, QStringList{QStringLiteral("--address"), address,
                                               QStringLiteral("--profile"), _profile.path(),
                                               QStringLiteral("--no-stdin")} +
                                       arguments);
            // Watching the process state ends the wait as soon as the child exits, instead of
            // after the full 30 s.
            runUntil([&] { return _ready || process.state() == QProcess::NotRunning; }, 30000);
            if (_ready)
                return true;
            // Each attempt connects a handler of its own, so the old one must go or they would
            // pile up.
            QObject::disconnect(&process, &QProcess::readyReadStandardOutput, nullptr, nullptr);
            stop(process);
        }
        // The output isn't cleared between attempts, so this text can hold lines from all eight.
        error = QStringLiteral("the sandbox did not start: ") + output.join(QLatin1Char('\n'));
        return false;
    }

    QString url(const QString& application = QStringLiteral("Pendrake")) const
    {
        return QStringLiteral("rtmp://%1/%2").arg(address, application);
    }

    // Members are destroyed in reverse order, _profile before process, so without this the folder
    // would be removed under a running sandbox.
    ~Sandbox() { stop(process); }

private:
    QTemporaryDir _profile;
    bool _ready = false;
};

} // namespace bench
