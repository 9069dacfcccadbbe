#pragma once

#include "SandboxAccounts.h"
#include "SandboxOptions.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class Clock;
class ControlPort;
class PendrakeApplication;
class PlaybackController;
class RecordingsApplication;
class RtmpFactory;
class RtmpServer;
class SandboxContentHost;
class SandboxConsole;
class SandboxWebApi;
class SimulatedReporter;

// The whole local service in one process: the web API, the media server with "Pendrake" and
// "cfx/st", the simulated reporters, the playback controller and the control console.
class SandboxApp
{
public:
    using Output = std::function<void(const QString& line)>;

    SandboxApp(Clock& clock, SandboxOptions options, Output output);
    // Defined in the .cpp file, where the part types are complete; unique_ptr cannot delete the
    // types that are only forward-declared here.
    ~SandboxApp();
    SandboxApp(const SandboxApp&) = delete;
    SandboxApp& operator=(const SandboxApp&) = delete;

    bool start(QString* error);
    void stop();
    // After a failed start: another program holds the media server's address and port.
    bool mediaAddressInUse() const { return _mediaAddressInUse; }

    // What it serves, for people to read.
    QStringList summary() const;
    QStringList execute(const QString& line);
    void setQuitHandler(std::function<void()> quit) { _quit = std::move(quit); }

    QString rtmpUrl(const QString& application) const;
    QString webApiUrl() const;
    QString caFile() const;
    SandboxContentHost& contentHost() const { return *_content; }
    quint16 controlPort() const;
    const SandboxAccounts& accounts() const { return _accounts; }
    RtmpServer& server() const { return *_server; }
    PendrakeApplication& pendrake() const { return *_pendrake; }
    SandboxWebApi& webApi() const { return *_webApi; }
    const std::vector<std::unique_ptr<SimulatedReporter>>& reporters() const { return _reporters; }

private:
    void say(const QString& line) const;
    bool prepareFolders(QString* error);
    // The reporters of the options, joining the media server at control.
    bool makeReporters(const QString& control, QString* error);
    bool writeAccountsFile(QString* error) const;
    bool writeConfig(QString* error) const;
    QString mediaHost() const;

    Clock& _clock;
    SandboxOptions _options;
    Output _output;
    std::function<void()> _quit;
    bool _mediaAddressInUse = false;
    SandboxAccounts _accounts;
    QString _recordingsFolder;
    QString _accountsFile;
    // Members are destroyed from the bottom up, so the server goes before the two applications it
    // points to, and reporters and playback go before the factory they use. Keep that order when
    // adding a part.
    std::unique_ptr<PendrakeApplication> _pendrake;
    std::unique_ptr<RecordingsApplication> _recordings;
    std::unique_ptr<RtmpServer> _server;
    std::unique_ptr<SandboxWebApi> _webApi;
    std::unique_ptr<SandboxContentHost> _content;
    std::unique_ptr<RtmpFactory> _factory;
    std::vector<std::unique_ptr<SimulatedReporter>> _reporters;
    std::unique_ptr<PlaybackController> _playback;
    std::unique_ptr<SandboxConsole> _console;
    std::unique_ptr<ControlPort> _controlPort;
};
