#include "ReceiverCommandLine.h"

#include "AsRunLogCommand.h"

#include "apps/program/ProgramStart.h"
#include "platform/app/AppSettings.h"
#include "platform/app/CommandLineDefaults.h"
#include "receiver/web/WebControlAddress.h"

#include <QCommandLineParser>
#include <QCoreApplication>

using namespace Qt::Literals::StringLiterals;

std::optional<ReceiverCommandLine> ReceiverCommandLine::parse(const QStringList& arguments,
                                                              QString* error)
{
    QCommandLineParser parser;
    ProgramCommandLine::addOptions(
        parser,
        u"The newsroom receiver of the Tessavo live audio service. Without screens (--headless) "
        "it is steered through its remote-control socket and logs what happens, one line per "
        "event."_s);
    const QCommandLineOption mic = describeDefault(
        QCommandLineOption({u"mic"_s}, u"Microphone for the newsroom cue."_s, u"name"_s),
        u"the system's"_s);
    const QCommandLineOption socket = describeDefault(
        QCommandLineOption({u"socket"_s},
                           u"Start the remote-control socket on [ADDR:]PORT (address 127.0.0.1 "
                           "unless given; port 0: any free one)."_s,
                           u"[addr:]port"_s),
        u"no socket"_s);
    const QCommandLineOption asRunLog(
        {u"as-run-log"_s},
        u"Print the as-run log of a day (YYYY-MM-DD, today when none is given) as "
        "comma-separated values and exit."_s);
    const QCommandLineOption web = describeDefault(
        QCommandLineOption({u"web"_s},
                           u"Serve the browser control page on ADDR:PORT (over HTTPS unless the "
                           "address is loopback; port 0: any free one)."_s,
                           u"addr:port"_s),
        u"off"_s);
    parser.addOptions({mic, socket, web, asRunLog});
    parser.addPositionalArgument(u"day"_s, u"With --as-run-log: the day to print."_s, u"[day]"_s);

    parser.process(arguments); // --help, --version and unknown options end the program here

    ReceiverCommandLine result;
    if (!result.read(parser, error))
        return std::nullopt;
    result.microphone = parser.value(mic);
    result.asRunLog = parser.isSet(asRunLog);
    const QStringList positional = parser.positionalArguments();
    if (!positional.isEmpty() && (!result.asRunLog || positional.size() > 1)) {
        *error = u"unexpected argument \"%1\""_s.arg(positional.last());
        return std::nullopt;
    }
    if (!positional.isEmpty())
        result.asRunLogDay = positional.first();
    result.web = parser.value(web);
    if (parser.isSet(web) && !WebControlAddress::parse(result.web)) {
        *error = u"--web takes ADDR:PORT with an IP address, not \"%1\""_s.arg(result.web);
        return std::nullopt;
    }
    if (parser.isSet(socket)) {
        result.socket = parseSocket(parser.value(socket));
        if (!result.socket) {
            *error = u"--socket takes [ADDR:]PORT, not \"%1\""_s.arg(parser.value(socket));
            return std::nullopt;
        }
    }
    return result;
}

std::optional<ReceiverCommandLine::SocketAddress>
ReceiverCommandLine::parseSocket(const QString& text)
{
    SocketAddress result;
    QString port = text;
    // The last colon splits, so the address may hold colons itself: "::1:8000" gives "::1" and
    // "8000". Without a colon the whole text is the port and the address keeps its default.
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon >= 0) {
        result.address = text.left(colon);
        port = text.mid(colon + 1);
        // ":8000" is refused rather than given the default address.
        if (result.address.isEmpty())
            return std::nullopt;
    }
    bool ok = false;
    const uint number = port.toUInt(&ok, 10);
    // toUInt() would accept a leading plus sign or space, so the first character must be a digit:
    // "+80" fails. 0 and 65535 pass, 65536 does not.
    if (!ok || number > 65535 || port.isEmpty() || !port.front().isDigit())
        return std::nullopt;
    result.port = static_cast<int>(number);
    return result;
}

std::optional<int> ReceiverCommandLine::runWithoutClaim() const
{
    if (!asRunLog)
        return std::nullopt;
    const AppSettings settings = AppSettings::load(QCoreApplication::arguments());
    if (!settings.problems().isEmpty()) {
        for (const QString& problem : settings.problems())
            ProgramStart::printError(problem);
        return 2;
    }
    return AsRunLogCommand::print(settings.profileFolder(), asRunLogDay);
}
