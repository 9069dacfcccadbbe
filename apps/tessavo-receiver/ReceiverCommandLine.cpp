#include "ReceiverCommandLine.h"

#include "platform/app/CommandLineDefaults.h"
#include "receiver/web/WebControlAddress.h"

#include <QCommandLineParser>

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
    const QCommandLineOption web = describeDefault(
        QCommandLineOption({u"web"_s},
                           u"Serve the browser control page on ADDR:PORT (over HTTPS unless the "
                           "address is loopback; port 0: any free one)."_s,
                           u"addr:port"_s),
        u"off"_s);
    parser.addOptions({mic, socket, web});

    parser.process(arguments); // --help, --version and unknown options end the program here

    ReceiverCommandLine result;
    if (!result.read(parser, error))
        return std::nullopt;
    result.microphone = parser.value(mic);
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
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon >= 0) {
        result.address = text.left(colon);
        port = text.mid(colon + 1);
        if (result.address.isEmpty())
            return std::nullopt;
    }
    bool ok = false;
    const uint number = port.toUInt(&ok, 10);
    if (!ok || number > 65535 || port.isEmpty() || !port.front().isDigit())
        return std::nullopt;
    result.port = static_cast<int>(number);
    return result;
}
