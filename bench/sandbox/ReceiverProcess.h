#pragma once

// The tessavo-receiver program, headless, as a benchmark subject: against a sandbox of its own
// with a number of reporters, signed in as its newsroom account.

#include "SandboxProcess.h"

#include "receiver/BroadcastPreferences.h"
#include "receiver/NewsroomPreferences.h"
#include "receiver/Preferences.h"

#include <QDir>

namespace bench {

struct ReceiverProcess
{
    QTemporaryDir folder;
    Sandbox sandbox;
    QProcess process;
    // Whether the receiver measures loudness.
    bool loudness = true;

    QString recordings() const { return folder.filePath(QStringLiteral("recordings")); }

    // program: another build of the receiver to run instead of this one's.
    bool start(int reporters, bool recording, QString* error,
               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
               const QString& program = {})
    {
        const QString config = folder.filePath(QStringLiteral("tessavo.conf"));
        if (!sandbox.start({QStringLiteral("--reporters"), QString::number(reporters),
                            QStringLiteral("--seed"), seedWithReporters(folder.path(), reporters),
                            QStringLiteral("--write-config"), config})) {
            *error = sandbox.error;
            return false;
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
        process.setStandardOutputFile(QProcess::nullDevice());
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
    }
};

} // namespace bench
