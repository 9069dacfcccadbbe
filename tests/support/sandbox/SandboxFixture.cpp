/*
 * Runs a sandbox on a random loopback address, either inside this process or as a child program,
 * and hides the difference from the test. Both ways fill the same state: the web API URL, the CA
 * file, the control port and the lines printed to _output. start() moves on to another address
 * when the failure looks like one already in use. command() calls the sandbox directly or goes
 * through the control port, while the reporter queries read what was printed.
 */
#include "SandboxFixture.h"

#include "SandboxWebApiFixture.h"

#include "tests/support/BuiltProgram.h"

#include "sandbox/SandboxApp.h"
#include "sandbox/webapi/ReporterSeed.h"

#include "platform/time/SystemClock.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpSocket>
#include <QTest>

namespace {

// The draws are independent, so the same address may come up twice among these attempts.
constexpr int ATTEMPTS = 12;

// The upper bound is exclusive: the last number runs from 20 to 249.
QString randomLoopbackAddress()
{
    return QStringLiteral("127.0.0.%1").arg(QRandomGenerator::global()->bounded(20, 250));
}

} // namespace

SandboxFixture::SandboxFixture() = default;

SandboxFixture::~SandboxFixture()
{
    stop();
}

bool SandboxFixture::start(const Options& options)
{
    // A fixture can be started again: the old sandbox ends first, before the profile folder it
    // works in is replaced below.
    stop();
    _output.clear();
    _profile = std::make_unique<QTemporaryDir>();
    if (!_profile->isValid()) {
        _error = QStringLiteral("no temporary profile folder");
        return false;
    }
    // Another sandbox (of a parallel test) may hold the address: try others.
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        _address = randomLoopbackAddress();
        const bool started =
            options.mode == Mode::InProcess ? startInProcess(options) : startChild(options);
        if (started)
            return true;
        // The kind of failure is told by its text alone. An error naming one of these three
        // services leads to another address; a different one, such as a program that was not
        // found, ends the start at once. Rewording these messages in the sandbox would change
        // which failures are tried again.
        if (!_error.contains(QStringLiteral("media server")) &&
            !_error.contains(QStringLiteral("web API")) &&
            !_error.contains(QStringLiteral("control port")))
            return false;
    }
    return false;
}

void SandboxFixture::stop()
{
    // The sandbox holds on to the clock it was built with, so _clock is reset last, after both
    // kinds of sandbox are gone.
    if (_app) {
        _app->stop();
        _app.reset();
        // Let sockets of the stopped sandbox close before anything else runs.
        QCoreApplication::processEvents();
    }
    if (_process) {
        if (_process->state() != QProcess::NotRunning) {
            _process->terminate();
            // Up to 5 seconds for a clean exit, then a kill and up to 5 more for the process to be
            // gone before its QProcess is destroyed.
            if (!_process->waitForFinished(5000))
                _process->kill();
            _process->waitForFinished(5000);
        }
        _process.reset();
    }
    _clock.reset();
}

// The URL names no port, which in RTMP means 1935, the port that sandboxOptions() sets.
QString SandboxFixture::rtmpUrl(const QString& application) const
{
    return QStringLiteral("rtmp://%1/%2").arg(_address, application);
}

QString SandboxFixture::recordingsFolder() const
{
    return QDir(profileFolder()).filePath(QStringLiteral("recordings"));
}

QString SandboxFixture::configFile() const
{
    return QDir(profileFolder()).filePath(QStringLiteral("tessavo.conf"));
}

// The reply includes its closing line, "ok" or one starting with "error:". An empty list means
// that no closing line came in time, and whatever had arrived is dropped. The timeout covers
// connecting as well as the reply, and has no effect on a sandbox in this process.
QStringList SandboxFixture::command(const QString& line, int timeoutMs)
{
    if (_app)
        return _app->execute(line);
    QTcpSocket socket;
    socket.connectToHost(_address, _controlPort);
    QStringList reply;
    QByteArray buffer;
    bool done = false;
    QObject::connect(&socket, &QTcpSocket::connected, &socket,
                     [&] { socket.write((line + QLatin1Char('\n')).toUtf8()); });
    // A read may end in the middle of a line, so only whole lines are taken and the rest waits in
    // the buffer: "ok\n* jo" completes the reply and keeps "* jo".
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&] {
        buffer += socket.readAll();
        qsizetype end;
        while ((end = buffer.indexOf('\n')) >= 0) {
            const QString text = QString::fromUtf8(buffer.left(end));
            buffer.remove(0, end + 1);
            if (text.startsWith(QStringLiteral("* ")))
                continue; // an event, not our reply
            reply << text;
            if (text == QStringLiteral("ok") || text.startsWith(QStringLiteral("error:")))
                done = true;
        }
    });
    if (!QTest::qWaitFor([&] { return done; }, timeoutMs))
        return {};
    return reply;
}

// Looks through everything printed since start(), so text from before the call matches at once.
bool SandboxFixture::waitForOutput(const QString& text, int timeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            return std::any_of(_output.cbegin(), _output.cend(),
                               [&](const QString& line) { return line.contains(text); });
        },
        timeoutMs);
}

// Ids come in the order printed: "  reporter 2: x (id a1)" gives "a1". Lines of any other form are
// passed over.
QStringList SandboxFixture::reporterIds() const
{
    static const QRegularExpression line(QStringLiteral("^  reporter \\d+: .* \\(id (\\w+)\\)"));
    QStringList ids;
    for (const QString& text : _output) {
        const auto match = line.match(text);
        if (match.hasMatch())
            ids << match.captured(1);
    }
    return ids;
}

// The colon after the number keeps 1 from matching reporter 12. "  reporter 2: x, 440.5 Hz" gives
// 440.5 for number 2; 0 means that no such line was printed.
double SandboxFixture::reporterPitch(int number) const
{
    const QRegularExpression line(QStringLiteral("^  reporter %1: .*, ([0-9.]+) Hz").arg(number));
    for (const QString& text : _output) {
        const auto match = line.match(text);
        if (match.hasMatch())
            return match.captured(1).toDouble();
    }
    return 0;
}

bool SandboxFixture::startInProcess(const Options& options)
{
    _clock = std::make_unique<SystemClock>();
    _app = std::make_unique<SandboxApp>(*_clock, sandboxOptions(options),
                                        [this](const QString& line) { _output << line; });
    // After a failure the app goes at once, because the next attempt replaces the clock it refers
    // to.
    if (!_app->start(&_error)) {
        _app.reset();
        return false;
    }
    _webApiUrl = QUrl(_app->webApiUrl());
    _caFile = _app->caFile();
    _controlPort = _app->controlPort();
    return true;
}

bool SandboxFixture::startChild(const Options& options)
{
    const QString program = builtProgram(QStringLiteral("tessavo-sandbox"));
    if (program.isEmpty()) {
        _error = QStringLiteral("the tessavo-sandbox program was not found");
        return false;
    }
    const SandboxOptions o = sandboxOptions(options);
    // The idle timeout is passed in whole seconds, rounded down but at least 1: 2500 ms becomes 2
    // and 400 ms becomes 1.
    QStringList arguments{QStringLiteral("--address"),
                          o.address,
                          QStringLiteral("--profile"),
                          o.profileFolder,
                          QStringLiteral("--write-config"),
                          o.writeConfig,
                          QStringLiteral("--seed"),
                          o.seedFile,
                          QStringLiteral("--reporters"),
                          QString::number(o.reporters),
                          QStringLiteral("--codec"),
                          ToneSource::codecName(o.codec),
                          QStringLiteral("--recordings-idle-timeout"),
                          QString::number(std::max<qint64>(1, o.recordingsIdleTimeoutMs / 1000)),
                          QStringLiteral("--no-stdin")};
    if (!o.reportersJoin)
        arguments << QStringLiteral("--no-join");
    // These reach only a child program; startInProcess() does not use them.
    arguments += options.extraArguments;

    _process = std::make_unique<QProcess>();
    _process->setProcessChannelMode(QProcess::MergedChannels);
    _ready = false;
    _pendingOutput.clear();
    // Connected before the start so that no output is missed. Chunks are cut into lines as in
    // command(), and a line that is exactly "ready" marks the sandbox as up.
    QObject::connect(_process.get(), &QProcess::readyReadStandardOutput, _process.get(), [this] {
        _pendingOutput += _process->readAllStandardOutput();
        qsizetype end;
        while ((end = _pendingOutput.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(_pendingOutput.left(end));
            _pendingOutput.remove(0, end + 1);
            _output << line;
            if (line == QStringLiteral("ready"))
                _ready = true;
        }
    });
    _process->start(program, arguments);
    // The wait also ends when the process exits, so that a failed start need not run out the 30
    // seconds. That makes up true without the sandbox being ready, hence the second test of
    // _ready.
    const bool up =
        QTest::qWaitFor([&] { return _ready || _process->state() == QProcess::NotRunning; }, 30000);
    if (!up || !_ready) {
        _error = _output.isEmpty() ? QStringLiteral("the sandbox did not start")
                                   : _output.join(QLatin1Char('\n'));
        stop();
        return false;
    }
    // The child picks its own values and writes them to the file named by --write-config, which is
    // read only after "ready".
    const QSettings config(o.writeConfig, QSettings::IniFormat);
    _webApiUrl = QUrl(config.value(QStringLiteral("apiBase")).toString());
    _caFile = config.value(QStringLiteral("caFile")).toString();
    _controlPort = quint16(config.value(QStringLiteral("sandbox/controlPort")).toUInt());
    return true;
}

// Built anew for each attempt, since _address changes between them. Both modes take their settings
// from here, which keeps them alike.
SandboxOptions SandboxFixture::sandboxOptions(const Options& options) const
{
    SandboxOptions o;
    o.address = _address;
    o.rtmpPort = 1935;
    // More reporters than the committed seed has get accounts of their own.
    o.seedFile =
        seedWithReporters(SandboxWebApiFixture::seedFile(), profileFolder(), options.reporters);
    o.profileFolder = profileFolder();
    o.recordingsIdleTimeoutMs = options.recordingsIdleTimeoutMs;
    o.reporters = options.reporters;
    o.reportersJoin = options.reportersJoin;
    o.codec = options.codec;
    o.writeConfig = configFile();
    return o;
}
