/*
 * Feeds the arguments through one option parser; ProgramCommandLine both declares the options and
 * reads them back, and only the program's description comes from here.
 */
#include "RemoteCommandLine.h"

#include <QCommandLineParser>

using namespace Qt::Literals::StringLiterals;

std::optional<RemoteCommandLine> RemoteCommandLine::parse(const QStringList& arguments,
                                                          QString* error)
{
    QCommandLineParser parser;
    ProgramCommandLine::addOptions(
        parser,
        u"The remote of a running Tessavo Receiver: signs in as the receiver's account, shows "
        "its connection list and steers it. Without screens (--headless) it logs what happens, "
        "one line per event, and takes commands on standard input (\"help\" lists them)."_s);
    parser.process(arguments); // --help, --version and unknown options end the program here

    RemoteCommandLine result;
    // read() fills result in place; when it fails, result is dropped and the caller finds the
    // reason in error.
    if (!result.read(parser, error))
        return std::nullopt;
    return result;
}
