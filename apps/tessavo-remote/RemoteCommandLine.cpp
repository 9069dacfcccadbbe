#include "RemoteCommandLine.h"

#include "platform/app/AppSettings.h"

#include <QCommandLineParser>

using namespace Qt::Literals::StringLiterals;

std::optional<RemoteCommandLine> RemoteCommandLine::parse(const QStringList& arguments,
                                                          QString* error)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"The remote of a running Tessavo Receiver: signs in as the receiver's account, shows "
        "its connection list and steers it. Without screens (--headless) it logs what happens, "
        "one line per event, and takes commands on standard input (\"help\" lists them)."_s);
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption headless({u"headless"_s}, u"Run without screens."_s);
    const QCommandLineOption user({u"user"_s}, u"Sign in as this user."_s, u"name"_s);
    const QCommandLineOption passwordFile(
        {u"password-file"_s},
        u"Read the user's password from the first line of this file (never from the command "
        "line). Without --user, the stored credentials log in when auto-login is on."_s,
        u"file"_s);
    parser.addOptions({headless, user, passwordFile});
    for (const auto& [name, description] : AppSettings::commandLineOptions())
        parser.addOption(QCommandLineOption({name}, description, u"value"_s));

    parser.process(arguments); // --help, --version and unknown options end the program here

    RemoteCommandLine result;
    result.headless = parser.isSet(headless);
    result.user = parser.value(user);
    result.passwordFile = parser.value(passwordFile);
    if (parser.isSet(user) != parser.isSet(passwordFile)) {
        *error = u"--user and --password-file go together"_s;
        return std::nullopt;
    }
    return result;
}
