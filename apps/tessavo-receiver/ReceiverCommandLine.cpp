#include "ReceiverCommandLine.h"

#include "platform/app/AppSettings.h"
#include "platform/app/CommandLineDefaults.h"

#include <QCommandLineParser>

#include <tuple>

using namespace Qt::Literals::StringLiterals;

std::optional<ReceiverCommandLine> ReceiverCommandLine::parse(const QStringList& arguments,
                                                              QString* error)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"The newsroom receiver of the Tessavo live audio service. Without screens (--headless) "
        "it is steered through its remote-control socket and logs what happens, one line per "
        "event."_s);
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption headless({u"headless"_s}, u"Run without screens."_s);
    const QCommandLineOption user({u"user"_s}, u"Sign in as this user."_s, u"name"_s);
    const QCommandLineOption passwordFile(
        {u"password-file"_s},
        u"Read the user's password from the first line of this file (never from the command "
        "line). Without --user, the stored credentials log in when auto-login is on."_s,
        u"file"_s);
    const QCommandLineOption mic = describeDefault(
        QCommandLineOption({u"mic"_s}, u"Microphone for the newsroom cue."_s, u"name"_s),
        u"the system's"_s);
    const QCommandLineOption socket = describeDefault(
        QCommandLineOption({u"socket"_s},
                           u"Start the remote-control socket on [ADDR:]PORT (address 127.0.0.1 "
                           "unless given; port 0: any free one)."_s,
                           u"[addr:]port"_s),
        u"no socket"_s);
    const QCommandLineOption testHooks(
        {u"test-hooks"_s},
        u"Window only: take driving commands (wait, click, type, shot, ...) on standard input, "
        "for tests and screenshots."_s);
    const QCommandLineOption rendererFailure(
        {u"force-renderer-failure"_s},
        u"Window only, for tests: act as if this step of the renderer fails: default (draw in "
        "software), software (no renderer at all) or start."_s,
        u"step"_s);
    parser.addOptions({headless, user, passwordFile, mic, socket, testHooks, rendererFailure});

    // Read by AppSettings; declared so that the parser accepts them and --help shows what
    // each one is unless set (also by tessavo.conf or TESSAVO_<KEY>).
    const QList<std::tuple<QString, QString, QString>> settings{
        {AppSettings::CONFIG, u"Settings file, as tessavo-sandbox --write-config writes it."_s,
         u"%1 in the user's config folder"_s.arg(AppSettings::CONFIG_FILE_NAME)},
        {AppSettings::PROFILE, u"Folder of every store file."_s,
         AppSettings::defaultProfileFolder()},
        {AppSettings::API_BASE, u"Address of the web API."_s, AppSettings::DEFAULT_API_BASE},
        {AppSettings::CA_FILE, u"Extra certificate authorities for the web API (PEM)."_s,
         u"the system's only"_s},
        {AppSettings::RECORDINGS_HOST, u"host[:port] of the recordings endpoint."_s,
         AppSettings::DEFAULT_RECORDINGS_HOST},
        {AppSettings::CONTENT_BASE, u"Address of the content-delivery host."_s,
         AppSettings::DEFAULT_CONTENT_BASE},
        {AppSettings::UPDATE_KEY_FILE,
         u"One more public key that update packages may be signed with (the sandbox's test "
         u"key; tessavo-sandbox --write-config names it)."_s,
         u"the built-in key only"_s}};
    for (const auto& [name, description, fallback] : settings)
        parser.addOption(
            describeDefault(QCommandLineOption({name}, description, u"value"_s), fallback));

    parser.process(arguments); // --help, --version and unknown options end the program here

    ReceiverCommandLine result;
    result.headless = parser.isSet(headless);
    result.user = parser.value(user);
    result.passwordFile = parser.value(passwordFile);
    result.microphone = parser.value(mic);
    result.testHooks = parser.isSet(testHooks);
    result.forcedRendererFailure = parser.value(rendererFailure);
    if (parser.isSet(rendererFailure) &&
        !QStringList{u"default"_s, u"software"_s, u"start"_s}.contains(
            result.forcedRendererFailure)) {
        *error = u"--force-renderer-failure takes default, software or start"_s;
        return std::nullopt;
    }
    if (parser.isSet(socket)) {
        result.socket = parseSocket(parser.value(socket));
        if (!result.socket) {
            *error = u"--socket takes [ADDR:]PORT, not \"%1\""_s.arg(parser.value(socket));
            return std::nullopt;
        }
    }
    if (parser.isSet(user) != parser.isSet(passwordFile)) {
        *error = u"--user and --password-file go together"_s;
        return std::nullopt;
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
