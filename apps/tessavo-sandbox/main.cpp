/*
 * Turns the command line into a SandboxOptions, starts a SandboxApp with it and runs Qt's event
 * loop until something asks to quit. Values are converted and checked one after another, and the
 * first bad one ends the program with a message on stderr and status 2, before the sandbox exists.
 * Termination signals and the sandbox's quit handler both just end the event loop, so that the
 * sandbox is stopped in one place. Regular output goes to stdout through one function.
 */
#include "sandbox/SandboxApp.h"
#include "sandbox/control/StdinConsole.h"

#include "platform/app/ApplicationVersion.h"
#include "platform/app/CommandLineDefaults.h"
#include "platform/app/TerminationSignals.h"
#include "platform/time/SystemClock.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTextStream>

using namespace Qt::Literals::StringLiterals;

namespace {

// The leading colon makes this a Qt resource path, so the default seed is read from the program
// itself.
const QString BUILT_IN_SEED = u":/tessavo-sandbox/webapi-seed.json"_s;

std::optional<ToneSource::Codec> codecNamed(const QString& name)
{
    // Only the typed name is lowered, so "AAC" finds "aac"; a codec whose codecName had capitals
    // would not be found. An unknown name gives no value, which the caller reports.
    for (auto codec : {ToneSource::Codec::Speex, ToneSource::Codec::Nellymoser,
                       ToneSource::Codec::Aac, ToneSource::Codec::Pcm})
        if (ToneSource::codecName(codec) == name.toLower())
            return codec;
    return std::nullopt;
}

void print(const QString& line)
{
    // Flushed at each line: stdout into a pipe is buffered in blocks, and a reader waiting for a
    // line would otherwise not see it yet.
    QTextStream out(stdout);
    out << line << '\n';
    out.flush();
}

// Gives the status for a failed start, so a check in main can report and leave in one statement.
int fail(const QString& text)
{
    QTextStream(stderr) << "tessavo-sandbox: " << text << '\n';
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // AppDataLocation contains the application name, so the name is set before the profile's
    // default path is asked for below.
    QCoreApplication::setApplicationName(u"tessavo-sandbox"_s);
    QCoreApplication::setApplicationVersion(ApplicationVersion::text());
    // What the sandbox serves and does is its output; protocol diagnostics only when
    // QT_LOGGING_RULES asks for them.
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        QLoggingCategory::setFilterRules(u"tessavo.*.debug=false"_s);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"The local stand-in for the Tessavo service: web API, media server, recordings, "
        "simulated reporters and a playback controller, on loopback.\n"
        "Exit status: 0 after quit, 2 when it cannot start, 3 when another program holds "
        "the media server's address and port."_s);
    parser.addHelpOption();
    parser.addVersionOption();
    // Each option object serves twice: to register the option and to look up its value afterwards.
    // Default values are text and pass through the same conversions and checks as typed ones, so a
    // new default must satisfy them.
    const QCommandLineOption address({u"address"_s}, u"Loopback address to serve on."_s, u"ip"_s,
                                     u"127.0.0.1"_s);
    const QCommandLineOption port({u"port"_s}, u"RTMP port (the receiver looks on 1935)."_s,
                                  u"port"_s, u"1935"_s);
    const QCommandLineOption webPort({u"web-port"_s}, u"Web API port (0: any free one)."_s,
                                     u"port"_s, u"0"_s);
    const QCommandLineOption controlPort(
        {u"control-port"_s}, u"Control port (0: any free one, off: none)."_s, u"port"_s, u"0"_s);
    const QCommandLineOption contentPort({u"content-port"_s},
                                         u"Content host (updates) port (0: any free one)."_s,
                                         u"port"_s, u"0"_s);
    const QCommandLineOption reporters(
        {u"reporters"_s}, u"How many reporter accounts of the seed to simulate."_s, u"n"_s, u"3"_s);
    const QCommandLineOption firstReporter(
        {u"first-reporter"_s}, u"The seed's reporter number the simulated ones start at."_s, u"n"_s,
        u"1"_s);
    const QCommandLineOption reportersOf(
        {u"reporters-of"_s},
        u"Simulate only reporters, joining the media server at this address (another "
        "sandbox's rtmp://<host>/Pendrake), so that several processes share its reporters."_s,
        u"url"_s);
    const QCommandLineOption codec({u"codec"_s},
                                   u"Codec of the reporters' tones: speex, nellymoser, aac, pcm."_s,
                                   u"name"_s, u"speex"_s);
    const QCommandLineOption noJoin({u"no-join"_s}, u"Reporters wait for \"reporter <n> join\"."_s);
    const QCommandLineOption silent({u"silent"_s},
                                    u"Reporters start without audio (\"reporter <n> sound\")."_s);
    const QCommandLineOption seed = describeDefault(
        QCommandLineOption({u"seed"_s}, u"Web API seed file."_s, u"file"_s), u"built in"_s);
    // The path shown in the help comes from the same call as the fallback used further down;
    // change both together.
    const QCommandLineOption profile = describeDefault(
        QCommandLineOption({u"profile"_s}, u"Folder for certificates, accounts and recordings."_s,
                           u"dir"_s),
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    const QCommandLineOption recordings = describeDefault(
        QCommandLineOption({u"recordings"_s},
                           u"Folder of recorded files (<clientId>/<name>.<ext>)."_s, u"dir"_s),
        u"<profile>/recordings"_s);
    const QCommandLineOption idle({u"recordings-idle-timeout"_s},
                                  u"Seconds after which an idle recordings client is dropped."_s,
                                  u"seconds"_s, u"600"_s);
    const QCommandLineOption writeConfig({u"write-config"_s},
                                         u"Write a settings file for the receiver."_s, u"file"_s);
    const QCommandLineOption noStdin({u"no-stdin"_s}, u"Do not read commands from stdin."_s);
    // An option left out of this list is refused as unknown when typed, and looking up its value
    // only gives a warning and an empty string.
    addOptionsWithDefaults(parser, {address, port, webPort, controlPort, contentPort, reporters,
                                    firstReporter, reportersOf, codec, noJoin, silent, seed,
                                    profile, recordings, idle, writeConfig, noStdin});
    // Handles --help, --version and unknown options itself by ending the process, so the code
    // below sees only known options.
    parser.process(app);

    SandboxOptions options;
    bool ok = true;
    options.address = parser.value(address);
    // toUShort accepts 0 to 65535: "70000", "-1" and "abc" all clear ok. Every conversion
    // overwrites ok, so it has to be tested before the next one.
    options.rtmpPort = parser.value(port).toUShort(&ok);
    if (!ok)
        return fail(u"--port needs a port number"_s);
    options.webApiPort = parser.value(webPort).toUShort(&ok);
    if (!ok)
        return fail(u"--web-port needs a port number"_s);
    // Compared before the conversion, since "off" is not a number. The match is exact: "OFF" goes
    // on to toUShort and is refused.
    if (parser.value(controlPort) == u"off"_s) {
        options.controlPortEnabled = false;
    } else {
        options.controlPort = parser.value(controlPort).toUShort(&ok);
        if (!ok)
            return fail(u"--control-port needs a port number or \"off\""_s);
    }
    options.contentPort = parser.value(contentPort).toUShort(&ok);
    if (!ok)
        return fail(u"--content-port needs a port number"_s);
    options.reporters = parser.value(reporters).toInt(&ok);
    // Zero is allowed and means no simulated reporters, while the first reporter's number below
    // starts at 1.
    if (!ok || options.reporters < 0)
        return fail(u"--reporters needs a number"_s);
    options.firstReporter = parser.value(firstReporter).toInt(&ok);
    if (!ok || options.firstReporter < 1)
        return fail(u"--first-reporter needs a number from 1"_s);
    options.reportersOf = parser.value(reportersOf);
    // An empty value counts as not given. Otherwise only the lower-case scheme is checked here,
    // not the host or the path.
    if (!options.reportersOf.isEmpty() && !options.reportersOf.startsWith(u"rtmp://"_s))
        return fail(u"--reporters-of needs an rtmp:// address"_s);
    const auto chosen = codecNamed(parser.value(codec));
    if (!chosen)
        return fail(u"--codec is one of speex, nellymoser, aac, pcm"_s);
    options.codec = *chosen;
    // The switch is negative and the option positive: without --no-join the reporters join by
    // themselves.
    options.reportersJoin = !parser.isSet(noJoin);
    options.reportersSilent = parser.isSet(silent);
    // What decides is whether the option was given, not whether its value is empty; the profile
    // folder below follows the same rule.
    options.seedFile = parser.isSet(seed) ? parser.value(seed) : BUILT_IN_SEED;
    options.profileFolder = parser.isSet(profile)
                                ? parser.value(profile)
                                : QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    options.recordingsFolder = parser.value(recordings);
    const int idleSeconds = parser.value(idle).toInt(&ok);
    if (!ok || idleSeconds <= 0)
        return fail(u"--recordings-idle-timeout needs a number of seconds"_s);
    // Widened before multiplying: 600 seconds give 600000 ms, but from 2147484 seconds on the
    // product would no longer fit a 32-bit int.
    options.recordingsIdleTimeoutMs = qint64(idleSeconds) * 1000;
    options.writeConfig = parser.value(writeConfig);

    // Ctrl+C and kill stop the sandbox in order: clients see their connections close.
    TerminationSignals termination([](int) { QCoreApplication::quit(); });
    // Declared before the sandbox that is given it, and so destroyed after it.
    SystemClock clock;
    SandboxApp sandbox(clock, options, print);
    // quit() makes exec() return 0, so a quit from the sandbox reaches the stop() below just as a
    // signal does.
    sandbox.setQuitHandler([] { QCoreApplication::quit(); });
    QString error;
    if (!sandbox.start(&error)) {
        // The status from fail() is dropped here, because an occupied media address has its own,
        // 3, which a caller can tell from other failures.
        fail(error);
        return sandbox.mediaAddressInUse() ? 3 : 2;
    }
    for (const QString& line : sandbox.summary())
        print(line);
    // Printed last, after a successful start and the whole summary: whoever waits for this line
    // has already received the summary.
    print(u"ready"_s);

    // Refers to the sandbox, so it is declared after it and destroyed first. It is made even with
    // --no-stdin, but then never started.
    StdinConsole console([&sandbox](const QString& line) { return sandbox.execute(line); });
    if (!parser.isSet(noStdin))
        console.start();
    const int status = QCoreApplication::exec();
    // Stopped explicitly while the application, the clock and the console still exist; the exit
    // status was taken before.
    sandbox.stop();
    return status;
}
