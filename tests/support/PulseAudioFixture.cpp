/*
 * Runs a pulseaudio daemon, and the pactl, parec, pacat and ffmpeg processes that work with it,
 * around a temporary folder. start() makes the folder, writes the server script and the client
 * configuration, sets this process's PULSE_ variables and leaves the daemon to launch(). The
 * module methods go through pactl(), while record() and listen() tap a sink's monitor with parec.
 * _dir ties these together: it fixes the socket's address and outlives stop() and kill(), so
 * restart() can launch again from the same files.
 */
#include "PulseAudioFixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <cstring>

// stop() asks the processes to end and waits for them; left to the members' destructors, a running
// QProcess would simply be killed.
PulseAudioFixture::~PulseAudioFixture()
{
    stop();
}

QString PulseAudioFixture::serverAddress() const
{
    return _dir ? QStringLiteral("unix:") + _dir->filePath(QStringLiteral("native")) : QString();
}

// Needs _dir, so record() and listen() may be called only after start(); pactl() checks for it
// itself.
QProcessEnvironment PulseAudioFixture::clientEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PULSE_SERVER"), serverAddress());
    environment.insert(QStringLiteral("PULSE_COOKIE"), _dir->filePath(QStringLiteral("cookie")));
    environment.insert(QStringLiteral("PULSE_CLIENTCONFIG"),
                       _dir->filePath(QStringLiteral("client.conf")));
    return environment;
}

bool PulseAudioFixture::start(int toneHz, int rate)
{
    // The old server has to end before _dir is replaced below, because that deletes the folder
    // holding its socket and configuration.
    stop();
    _rate = rate;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (program.isEmpty()) {
        _error = QStringLiteral("pulseaudio is not installed (scripts/install-deps)");
        return false;
    }
    _dir = std::make_unique<QTemporaryDir>();
    if (!_dir->isValid()) {
        _error = QStringLiteral("no temporary folder: ") + _dir->errorString();
        return false;
    }
    const QDir dir(_dir->path());
    for (const char* sub : {"home", "runtime", "config", "state"})
        dir.mkpath(QString::fromLatin1(sub));
    QFile::setPermissions(dir.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Anonymous access on a private socket: no cookie to share, no session bus, no autospawn.
    const QString script =
        QStringLiteral("load-module module-native-protocol-unix socket=%1 auth-anonymous=1\n"
                       "load-module module-null-sink sink_name=%2 rate=%3\n"
                       "load-module module-sine-source source_name=%4 rate=%3 frequency=%5\n"
                       "set-default-sink %2\n"
                       "set-default-source %4\n")
            .arg(_dir->filePath(QStringLiteral("native")), SINK)
            .arg(rate)
            .arg(TONE_SOURCE)
            .arg(toneHz);
    QFile scriptFile(dir.filePath(QStringLiteral("server.pa")));
    // "autospawn = no" tells clients not to start a server themselves, so that one ended by kill()
    // stays gone until restart().
    QFile clientConf(dir.filePath(QStringLiteral("client.conf")));
    if (!scriptFile.open(QIODevice::WriteOnly) || scriptFile.write(script.toUtf8()) < 0 ||
        !clientConf.open(QIODevice::WriteOnly) || clientConf.write("autospawn = no\n") < 0) {
        _error = QStringLiteral("cannot write the server configuration");
        return false;
    }
    scriptFile.close();
    clientConf.close();

    // Point this process at the server before any client of it exists.
    const QProcessEnvironment client = clientEnvironment();
    // stop() does not take these variables back, so they go on naming this folder; a later start()
    // replaces them with the paths of its new one.
    for (const char* name : {"PULSE_SERVER", "PULSE_COOKIE", "PULSE_CLIENTCONFIG"})
        qputenv(name, client.value(QString::fromLatin1(name)).toUtf8());
    return launch();
}

bool PulseAudioFixture::launch()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    const QDir dir(_dir->path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"),
                       dir.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("PULSE_STATE_PATH"), dir.filePath(QStringLiteral("state")));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // start() has put PULSE_SERVER into this process's environment, and the daemon would otherwise
    // inherit its own address as that of a server to use.
    environment.remove(QStringLiteral("PULSE_SERVER"));

    _server = std::make_unique<QProcess>();
    _server->setProcessEnvironment(environment);
    // The log goes to stderr, while readAll() below reads standard output. Without merging, the
    // startup line would never be seen and the wait would run to its deadline.
    _server->setProcessChannelMode(QProcess::MergedChannels);
    // As root (CI) the server warns but runs; -n skips the system's default script.
    _server->start(program,
                   {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                    QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                    QStringLiteral("--realtime=no"), QStringLiteral("--high-priority=no"),
                    QStringLiteral("--log-target=stderr"), QStringLiteral("--log-level=info"),
                    QStringLiteral("-F"), dir.filePath(QStringLiteral("server.pa"))});
    if (!_server->waitForStarted(5000)) {
        _error = QStringLiteral("pulseaudio did not start: ") + _server->errorString();
        return false;
    }

    // The server says when it takes clients; its log is the event to wait for.
    const QDeadlineTimer deadline(30000);
    QByteArray log;
    // The log is gathered across reads, since the line may arrive in pieces. Running out of time
    // is not itself a failure: the loop ends and "pactl info" below decides.
    while (!log.contains("Daemon startup complete.")) {
        if (_server->state() != QProcess::Running) {
            _error = QStringLiteral("pulseaudio exited: ") + QString::fromLocal8Bit(log) +
                     QString::fromLocal8Bit(_server->readAll());
            return false;
        }
        if (deadline.hasExpired())
            break;
        _server->waitForReadyRead(int(deadline.remainingTime()));
        log += _server->readAll();
    }
    if (!pactl({QStringLiteral("info")}).isNull())
        return true;
    _error = QStringLiteral("pulseaudio did not answer: ") + QString::fromLocal8Bit(log);
    return false;
}

// Feeders go first, and also when kill() has already taken the server, so that restart() does not
// leave old ones running.
void PulseAudioFixture::stop()
{
    for (const auto& feeder : _feeders) {
        feeder->terminate();
        if (!feeder->waitForFinished(5000))
            feeder->kill();
    }
    _feeders.clear();
    if (!_server)
        return;
    _server->terminate();
    if (!_server->waitForFinished(5000)) {
        _server->kill();
        _server->waitForFinished(2000);
    }
    _server.reset();
}

void PulseAudioFixture::kill()
{
    if (!_server)
        return;
    _server->kill();
    _server->waitForFinished(5000);
    _server.reset();
}

// Only the sink and the tone source of server.pa come back. Modules loaded later, those of the
// steady tone sources included, have to be added again, and their old indexes no longer hold.
bool PulseAudioFixture::restart()
{
    if (!_dir) {
        _error = QStringLiteral("the server was never started");
        return false;
    }
    stop();
    // A server that was killed leaves its socket behind; the new one makes its own.
    QFile::remove(_dir->filePath(QStringLiteral("native")));
    return launch();
}

QString PulseAudioFixture::pactl(const QStringList& arguments)
{
    if (!_dir) {
        _error = QStringLiteral("the server is not running");
        return {};
    }
    QProcess process;
    process.setProcessEnvironment(clientEnvironment());
    process.start(QStringLiteral("pactl"), arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        _error = QStringLiteral("pactl %1: %2")
                     .arg(arguments.join(u' '),
                          process.error() == QProcess::FailedToStart
                              ? QStringLiteral("not installed")
                              : QString::fromLocal8Bit(process.readAllStandardError()));
        return {};
    }
    const QString output = QString::fromLocal8Bit(process.readAllStandardOutput());
    // Null is kept for failure. unload-module succeeds without printing anything, and
    // unloadModule() would take a null string for an error, so missing output becomes an empty
    // string that is not null.
    return output.isNull() ? QStringLiteral("") : output;
}

int PulseAudioFixture::loadModule(const QString& module, const QStringList& arguments)
{
    const QString output = pactl(QStringList{QStringLiteral("load-module"), module} + arguments);
    bool ok = false;
    // load-module prints the index and a line end, so "23" with its newline gives 23. On null
    // output pactl() has already set _error, which is left as it is.
    const int index = output.trimmed().toInt(&ok);
    if (output.isNull() || !ok) {
        if (!output.isNull())
            _error = QStringLiteral("unexpected answer to load-module: ") + output;
        return -1;
    }
    return index;
}

bool PulseAudioFixture::unloadModule(int index)
{
    return !pactl({QStringLiteral("unload-module"), QString::number(index)}).isNull();
}

int PulseAudioFixture::addToneSource(const QString& name, int toneHz)
{
    return loadModule(QStringLiteral("module-sine-source"),
                      {QStringLiteral("source_name=") + name, QStringLiteral("rate=%1").arg(_rate),
                       QStringLiteral("frequency=%1").arg(toneHz)});
}

int PulseAudioFixture::addSilentSource(const QString& name)
{
    return loadModule(QStringLiteral("module-null-source"), {QStringLiteral("source_name=") + name,
                                                             QStringLiteral("rate=%1").arg(_rate)});
}

// The tone runs from ffmpeg to pacat, into a null sink and out of its monitor, which is remapped
// under the wanted name: for "mic" the sink is "mic_in" and the master "mic_in.monitor". The index
// returned is that of the remapped source alone; unloading it leaves the null sink loaded and the
// two processes in _feeders until stop().
int PulseAudioFixture::addSteadyToneSource(const QString& name, int toneHz)
{
    const QString sink = name + QStringLiteral("_in");
    if (loadModule(QStringLiteral("module-null-sink"),
                   {QStringLiteral("sink_name=") + sink, QStringLiteral("rate=%1").arg(_rate)}) < 0)
        return -1;
    const int index = loadModule(QStringLiteral("module-remap-source"),
                                 {QStringLiteral("source_name=") + name,
                                  QStringLiteral("master=") + sink + QStringLiteral(".monitor")});
    if (index < 0)
        return -1;
    auto tone = std::make_unique<QProcess>();
    auto player = std::make_unique<QProcess>();
    // Has to be set before either process starts, as the pipe between them is made then.
    tone->setStandardOutputProcess(player.get());
    tone->setStandardErrorFile(QProcess::nullDevice());
    player->setProcessEnvironment(clientEnvironment());
    player->setStandardOutputFile(QProcess::nullDevice());
    // Raw audio has no header, so the format, rate and channel count here must equal what ffmpeg
    // is told to write. At 44100 Hz its frames hold 44100 / 50 = 882 samples, which is 20 ms.
    player->start(QStringLiteral("pacat"),
                  {QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                   QStringLiteral("--rate=%1").arg(_rate), QStringLiteral("--channels=1"),
                   QStringLiteral("--latency-msec=20"), QStringLiteral("--process-time-msec=20"),
                   QStringLiteral("-d"), sink});
    // Made at its real pace, 20 ms a frame.
    tone->start(QStringLiteral("ffmpeg"),
                {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                 QStringLiteral("-re"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                 QStringLiteral("-i"),
                 QStringLiteral("sine=frequency=%1:sample_rate=%2:samples_per_frame=%3")
                     .arg(toneHz)
                     .arg(_rate)
                     .arg(_rate / 50),
                 QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-ac"),
                 QStringLiteral("1"), QStringLiteral("-")});
    const bool started = player->waitForStarted() && tone->waitForStarted();
    // Kept even if one of them did not start, so that stop() ends the other.
    _feeders.push_back(std::move(tone));
    _feeders.push_back(std::move(player));
    if (!started) {
        _error = QStringLiteral("ffmpeg and pacat are needed to feed a steady tone");
        return -1;
    }
    return index;
}

// Returns once parec runs; the caller owns the recorder and has to end it. The rate is 44100
// whatever start() was given, and listen() counts on that.
bool PulseAudioFixture::record(QProcess& recorder, const QString& sink) const
{
    recorder.setProcessEnvironment(clientEnvironment());
    recorder.start(QStringLiteral("parec"),
                   {QStringLiteral("-d"), sink + QStringLiteral(".monitor"),
                    QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                    QStringLiteral("--channels=1"), QStringLiteral("--rate=44100"),
                    QStringLiteral("--latency-msec=20")});
    return recorder.waitForStarted();
}

std::vector<qint16> PulseAudioFixture::listen(qint64 ms, const QString& sink) const
{
    QProcess parec;
    if (!record(parec, sink))
        return {};
    // Whole samples first, then two bytes for each: 100 ms gives 4410 samples, so 8820 bytes.
    const qint64 bytes = ms * 44100 / 1000 * 2;
    // The wait runs the event loop, which brings parec's output into the buffer. The sink plays in
    // real time, so ms has to stay below 60000.
    const bool played = QTest::qWaitFor([&] { return parec.bytesAvailable() >= bytes; }, 60000);
    parec.terminate();
    parec.waitForFinished(5000);
    if (!played)
        return {};
    const QByteArray heard = parec.readAllStandardOutput();
    // What arrived beyond the requested length is returned too, so the result can be longer than
    // ms; halving drops an odd last byte.
    std::vector<qint16> samples(size_t(heard.size()) / 2);
    std::memcpy(samples.data(), heard.constData(), samples.size() * 2);
    return samples;
}
