/*
 * Declares the options both programs share on a QCommandLineParser, then copies the processed
 * values into the struct and refuses wrong combinations. addOptions() has to run before the parser
 * processes the arguments and read() after it; the names are constants so that both use the same
 * spelling.
 */
#include "ProgramCommandLine.h"

#include "platform/app/AppSettings.h"

#include <QCommandLineParser>
#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString HEADLESS = u"headless"_s;
const QString USER = u"user"_s;
const QString PASSWORD_FILE = u"password-file"_s;
const QString TEST_HOOKS = u"test-hooks"_s;
const QString RENDERER_FAILURE = u"force-renderer-failure"_s;
} // namespace

void ProgramCommandLine::addOptions(QCommandLineParser& parser, const QString& description)
{
    parser.setApplicationDescription(description);
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({
        {{HEADLESS}, u"Run without screens."_s},
        {{USER}, u"Sign in as this user."_s, u"name"_s},
        {{PASSWORD_FILE},
         u"Read the user's password from the first line of this file (never from the command "
         "line). Without --user, the stored credentials log in when auto-login is on."_s,
         u"file"_s},
        {{TEST_HOOKS},
         u"Window only: take driving commands (wait, click, type, shot, ...) on standard "
         "input, for tests and screenshots."_s},
        {{RENDERER_FAILURE},
         u"Window only, for tests: act as if this step of the renderer fails: default (draw "
         "in software), software (no renderer at all) or start."_s,
         u"step"_s},
    });
    // The parser refuses options it was not told of, so the settings are declared here although
    // read() takes nothing from them.
    parser.addOptions(AppSettings::commandLineOptions());
}

bool ProgramCommandLine::read(const QCommandLineParser& parser, QString* error)
{
    headless = parser.isSet(HEADLESS);
    user = parser.value(USER);
    passwordFile = parser.value(PASSWORD_FILE);
    testHooks = parser.isSet(TEST_HOOKS);
    forcedRendererFailure = parser.value(RENDERER_FAILURE);
    // isSet() is asked first because an option left out gives an empty value, which is not in the
    // list and would be refused.
    if (parser.isSet(RENDERER_FAILURE) &&
        !QStringList{u"default"_s, u"software"_s, u"start"_s}.contains(forcedRendererFailure)) {
        *error = u"--force-renderer-failure takes default, software or start"_s;
        return false;
    }
    // Unequal means just one was given: --user alone is true against false and is refused; both or
    // neither pass.
    if (parser.isSet(USER) != parser.isSet(PASSWORD_FILE)) {
        *error = u"--user and --password-file go together"_s;
        return false;
    }
    return true;
}
