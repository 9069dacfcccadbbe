#pragma once

#include "sandbox/SandboxOptions.h"
#include "shared/net/APIClientSettings.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

class QProcess;
class SandboxApp;
class SystemClock;

// A whole sandbox (web API, media server, recordings, reporters, playback controller) for
// integration tests, on a loopback address of its own (127.0.0.x, RTMP on port 1935, so the
// receiver's availability probe finds it) with a temporary profile. It runs in this process,
// or as the tessavo-sandbox program in a child process; stop() or the destructor ends it.
class SandboxFixture
{
public:
    enum class Mode
    {
        InProcess,
        ChildProcess // needs the tessavo-sandbox program built (or TESSAVO_SANDBOX_PROGRAM)
    };

    struct Options
    {
        Mode mode = Mode::InProcess;
        int reporters = 0;
        bool reportersJoin = true;
        ToneSource::Codec codec = ToneSource::Codec::Speex;
        qint64 recordingsIdleTimeoutMs = 10 * 60 * 1000;
        QStringList extraArguments; // child process only
    };

    SandboxFixture();
    ~SandboxFixture();
    SandboxFixture(const SandboxFixture&) = delete;
    SandboxFixture& operator=(const SandboxFixture&) = delete;

    // False with the reason in errorString().
    bool start(const Options& options);
    bool start() { return start(Options{}); }
    void stop();
    QString errorString() const { return _error; }

    QString address() const { return _address; }
    // The region's host name as the web API gives it: where "Pendrake" is.
    QString regionHost() const { return _address; }
    // "rtmp://127.0.0.x/<application>"
    QString rtmpUrl(const QString& application = QStringLiteral("Pendrake")) const;
    QUrl webApiUrl() const { return _webApiUrl; }
    QString caFile() const { return _caFile; }
    APIClientSettings clientSettings() const { return {_webApiUrl, _caFile}; }
    QString profileFolder() const { return _profile ? _profile->path() : QString(); }
    QString recordingsFolder() const;
    // The settings file the sandbox wrote for a receiver (--config of the receiver).
    QString configFile() const;
    // The Id of the seed's newsroom organisation, as in shared-object and stream names.
    QString clientId() const { return QStringLiteral("31"); }

    // Runs a console command ("reporter 1 silent", "play chime.wav", "status"); the reply ends
    // with "ok" or "error: <why>". Empty when the sandbox does not answer in time.
    QStringList command(const QString& line, int timeoutMs = 10000);
    // Every line the sandbox printed (reporters' reports, media server events, ...).
    QStringList output() const { return _output; }
    bool waitForOutput(const QString& text, int timeoutMs = 10000);
    // What the sandbox said of its reporters as it started: their user ids, reporter 1 first,
    // and the pitch reporter `number` sends (0 when it named none).
    QStringList reporterIds() const;
    double reporterPitch(int number) const;

    // In-process mode only: the sandbox itself.
    SandboxApp* app() const { return _app.get(); }

private:
    bool startInProcess(const Options& options);
    bool startChild(const Options& options);
    SandboxOptions sandboxOptions(const Options& options) const;

    QString _error;
    QString _address;
    QUrl _webApiUrl;
    QString _caFile;
    quint16 _controlPort = 0;
    QStringList _output;
    QByteArray _pendingOutput;
    bool _ready = false;
    std::unique_ptr<QTemporaryDir> _profile;
    std::unique_ptr<SystemClock> _clock;
    std::unique_ptr<SandboxApp> _app;
    std::unique_ptr<QProcess> _process;
};
