#pragma once

// The tessavo-receiver program, headless, as a benchmark subject: against a sandbox of its own
// with a number of reporters, signed in as its newsroom account.

#include "SandboxProcess.h"

#include "receiver/BroadcastPreferences.h"
#include "receiver/NewsroomPreferences.h"
#include "receiver/Preferences.h"

#include <QDir>

#include <memory>
#include <vector>

namespace bench {

struct ReceiverProcess
{
    QTemporaryDir folder;
    Sandbox sandbox;
    QProcess process;
    // More reporters than one process simulates in real time run in processes of their own,
    // this many in each (0: all in the sandbox). Only the first, on air, sends audio then: the
    // media server relays no more than the receiver plays.
    int reportersPerProcess = 0;
    std::vector<std::unique_ptr<QProcess>> reporterProcesses;
    // Users the receiver has admitted so far, from its log.
    int admitted = 0;
    // Whether the receiver measures loudness.
    bool loudness = true;

    QString recordings() const { return folder.filePath(QStringLiteral("recordings")); }

    // program: another build of the receiver to run instead of this one's.
    bool start(int reporters, bool recording, QString* error,
               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
               const QString& program = {})
    {
        const QString config = folder.filePath(QStringLiteral("tessavo.conf"));
        const QString seed = seedWithReporters(folder.path(), reporters);
        const int inSandbox = reportersPerProcess > 0 ? std::min(reporters, 1) : reporters;
        if (!sandbox.start({QStringLiteral("--reporters"), QString::number(inSandbox),
                            QStringLiteral("--seed"), seed, QStringLiteral("--write-config"),
                            config})) {
            *error = sandbox.error;
            return false;
        }
        for (int first = inSandbox; first < reporters; first += reportersPerProcess) {
            auto more = std::make_unique<QProcess>();
            more->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            more->setStandardOutputFile(QProcess::nullDevice());
            more->start(sandboxProgram(),
                        {QStringLiteral("--reporters-of"), sandbox.url(),
                         QStringLiteral("--first-reporter"), QString::number(first + 1),
                         QStringLiteral("--reporters"),
                         QString::number(std::min(reportersPerProcess, reporters - first)),
                         QStringLiteral("--seed"), seed, QStringLiteral("--silent"),
                         QStringLiteral("--no-stdin")});
            if (!more->waitForStarted()) {
                *error = more->errorString();
                return false;
            }
            reporterProcesses.push_back(std::move(more));
        }
        const QString profile = folder.filePath(QStringLiteral("profile"));
        QDir().mkpath(profile);
        Preferences::setProfileFolder(profile);
        NewsroomPreferences::setRecordingEnabled(recording);
        NewsroomPreferences::setRecordingFolder(recordings());
        NewsroomPreferences::setRecordingFormat(NewsroomPreferences::FORMAT_FLAC);
        BroadcastPreferences::setLoudnessEnabled(loudness);
        Preferences::setProfileFolder(folder.filePath(QStringLiteral("closed")));
        QFile password(folder.filePath(QStringLiteral("password")));
        password.open(QIODevice::WriteOnly);
        password.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        password.write("sandbox-newsroom\n");
        password.close();
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, [this] {
            while (process.canReadLine()) {
                if (process.readLine().contains(" admitted: "))
                    ++admitted;
            }
        });
#ifdef TESSAVO_RECEIVER_PROGRAM
        const QString built = QStringLiteral(TESSAVO_RECEIVER_PROGRAM);
#else
        const QString built;
#endif
        const QString run = program.isEmpty() ? built : program;
        if (run.isEmpty()) {
            *error = QStringLiteral("the tessavo-receiver program is not built");
            return false;
        }
        process.start(run, {QStringLiteral("--headless"), QStringLiteral("--config"), config,
                            QStringLiteral("--profile"), profile, QStringLiteral("--user"),
                            QStringLiteral("newsroom"), QStringLiteral("--password-file"),
                            password.fileName()});
        if (!process.waitForStarted()) {
            *error = process.errorString();
            return false;
        }
        return true;
    }

    ~ReceiverProcess()
    {
        stop(process);
        for (const auto& more : reporterProcesses)
            stop(*more);
    }
};

} // namespace bench
