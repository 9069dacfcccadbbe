// tessavo-play: plays one live stream through the receiver's own playback path (RTMP, decoder,
// jitter buffer at buffer time 0) on the default sound device or, with --pcm-out, writes the
// samples as mono signed 16-bit little-endian at the moment a simulated device of the output rate
// takes them; it plays them from then on, so nothing is written while nothing is due.

#include "platform/app/ApplicationVersion.h"
#include "platform/app/TerminationSignals.h"
#include "platform/audio/MediaRtmpFactory.h"
#include "platform/audio/SimulatedAudioOutput.h"
#include "platform/audio/StreamPlayer.h"
#include "platform/time/SystemClock.h"

#include <QAudioDevice>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QTextStream>
#include <QTimer>

#include <unistd.h>

// Signals drive the run: the options are checked, an output is chosen, play() starts the
// connection, and the event loop turns until the player finishes or a termination signal arrives.
// The exit code is 0 for a stream that finished well or a termination signal, 1 for a failed
// stream or an output file that cannot be opened, and 2 for bad arguments.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessavo-play"));
    QCoreApplication::setApplicationVersion(ApplicationVersion::text());
    // Messages go to standard error, since "--pcm-out -" gives standard output to the samples.
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Plays one live RTMP stream."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("URL"),
                                 QStringLiteral("rtmp://host[:port]/app/stream"));
    const QCommandLineOption pcmOut(QStringLiteral("pcm-out"),
                                    QStringLiteral("Write the samples to FILE (- for standard "
                                                   "output) instead of playing them."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption rate(QStringLiteral("rate"),
                                  QStringLiteral("Sample rate of --pcm-out (44100)."),
                                  QStringLiteral("HZ"), QStringLiteral("44100"));
    const QCommandLineOption period(
        QStringLiteral("period-ms"),
        QStringLiteral("Margin kept ahead of the simulated device (2)."), QStringLiteral("MS"),
        QStringLiteral("2"));
    const QCommandLineOption deviceBuffer(
        QStringLiteral("device-buffer-ms"),
        QStringLiteral("What the simulated device holds ahead at most (100)."),
        QStringLiteral("MS"), QStringLiteral("100"));
    const QCommandLineOption bufferTime(QStringLiteral("buffer-time"),
                                        QStringLiteral("Buffer time in seconds (0)."),
                                        QStringLiteral("SECONDS"), QStringLiteral("0"));
    const QCommandLineOption quiet(QStringLiteral("quiet"), QStringLiteral("Print only errors."));
    parser.addOptions({pcmOut, rate, period, deviceBuffer, bufferTime, quiet});
    // Ends the process itself for --help, --version or an unknown option.
    parser.process(app);

    bool rateOk = false;
    bool periodOk = false;
    bool bufferOk = false;
    bool deviceOk = false;
    const int outputRate = parser.value(rate).toInt(&rateOk);
    const int periodMs = parser.value(period).toInt(&periodOk);
    const double seconds = parser.value(bufferTime).toDouble(&bufferOk);
    const int deviceMs = parser.value(deviceBuffer).toInt(&deviceOk);
    // Takes exactly one address, a rate of 8000 to 192000, a period of 1 to 100 ms, a device
    // buffer of 1 to 1000 ms and a buffer time that is not negative; a rate of 7999 prints the
    // help and gives 2. The limits hold even without --pcm-out, where the defaults meet them.
    if (parser.positionalArguments().size() != 1 || !rateOk || outputRate < 8000 ||
        outputRate > 192000 || !periodOk || periodMs < 1 || periodMs > 100 || !bufferOk ||
        seconds < 0 || !deviceOk || deviceMs < 1 || deviceMs > 1000) {
        err << parser.helpText();
        return 2;
    }
    const bool verbose = !parser.isSet(quiet);
    if (!verbose)
        QLoggingCategory::setFilterRules(QStringLiteral("tessavo.*.debug=false"));

    SystemClock clock;
    // clock and pcm are captured by reference in the output factory below. Locals go in reverse
    // order, so declaring them before the factory and the player keeps them alive until both are
    // gone.
    QFile pcm;
    MediaRtmpFactory::OutputFactory makeOutput;
    if (parser.isSet(pcmOut)) {
        const QString target = parser.value(pcmOut);
        // Straight to the descriptor: a stdio buffer would hold samples back.
        const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Unbuffered;
        // The comma operator names the file and opens it in one expression. Standard output is
        // opened by its descriptor instead, which QFile leaves open when pcm goes.
        const bool opened = target == QLatin1String("-")
                                ? pcm.open(STDOUT_FILENO, mode)
                                : (pcm.setFileName(target), pcm.open(mode));
        if (!opened) {
            err << "tessavo-play: cannot write " << target << ": " << pcm.errorString() << "\n";
            return 1;
        }
        makeOutput = [&clock, &pcm, outputRate, periodMs, deviceMs] {
            return std::make_unique<SimulatedAudioOutput>(clock, outputRate, 1, periodMs, &pcm,
                                                          deviceMs);
        };
    }
    // makeOutput is still empty without --pcm-out, which stands for the default sound device.
    MediaRtmpFactory factory(clock, makeOutput);
    StreamPlayer player(factory);
    QObject::connect(&player, &StreamPlayer::status, &app,
                     [&err, verbose](const QString& code, const QString& description) {
                         // err is buffered, so each status line is flushed to appear while the
                         // stream plays.
                         if (verbose)
                             err << "tessavo-play: " << code << " " << description << "\n"
                                 << Qt::flush;
                     });
    QObject::connect(&player, &StreamPlayer::finished, &app,
                     [](bool ok) { QCoreApplication::exit(ok ? 0 : 1); });
    // Named so that it lasts until main() returns; a temporary would be gone at the end of this
    // statement.
    const TerminationSignals terminate([](int) { QCoreApplication::exit(0); });

    // A wrong address is refused right away by the return value; how the stream itself ends comes
    // through finished.
    if (!player.play(parser.positionalArguments().constFirst(), seconds)) {
        err << "tessavo-play: not a stream address: " << parser.positionalArguments().constFirst()
            << "\n";
        return 2;
    }
    // The sound system is asked for its devices while the connection is being made, not when
    // the first audio is there.
    if (!parser.isSet(pcmOut))
        QTimer::singleShot(0, &app, [] { QMediaDevices::defaultAudioOutput(); });
    // The handlers above end this loop, and the code they pass becomes the program's.
    return app.exec();
}
