/*
 * Merges a configuration file, environment variables and command-line options into one table of
 * texts, which the getters read with built-in defaults. The load step first collects the options
 * and the environment, because either may name the file to read, then stores the file's values and
 * lets the other two overwrite them. Trouble does not stop it: each problem becomes a line of text
 * and the settings come back regardless. Paths are made absolute and addresses parsed only when a
 * getter is called.
 */
#include "AppSettings.h"

#include "CommandLineDefaults.h"

#include "platform/net/SafeWebAddress.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <tuple>

using namespace Qt::Literals::StringLiterals;

namespace {

// A key missing from this list is ignored in all three sources, so a new setting has to be added
// here as well as to the class.
const QStringList& keys()
{
    static const QStringList all{AppSettings::CONFIG,          AppSettings::PROFILE,
                                 AppSettings::API_BASE,        AppSettings::CA_FILE,
                                 AppSettings::RECORDINGS_HOST, AppSettings::CONTENT_BASE,
                                 AppSettings::UPDATE_KEY_FILE, AppSettings::WEB};
    return all;
}

// The options among the arguments; the values of unknown options are not looked at.
QHash<QString, QString> options(const QStringList& arguments, QStringList* problems)
{
    QHash<QString, QString> found;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (!argument.startsWith(u"--"_s))
            continue;
        const qsizetype equals = argument.indexOf(u'=');
        const QString key = argument.mid(2, equals < 0 ? -1 : equals - 2);
        if (!keys().contains(key))
            continue;
        if (equals >= 0) {
            found.insert(key, argument.mid(equals + 1));
        } else if (i + 1 < arguments.size()) {
            // Moving i past the value keeps it from being read as an option itself. When an option
            // is repeated, the later insert replaces the earlier one.
            found.insert(key, arguments.at(++i));
        } else {
            problems->append(u"the option --%1 needs a value"_s.arg(key));
        }
    }
    return found;
}

} // namespace

AppSettings AppSettings::load(const QStringList& arguments, const QProcessEnvironment& environment)
{
    AppSettings settings;
    const QHash<QString, QString> given = options(arguments, &settings._problems);
    QHash<QString, QString> environmentValues;
    for (const QString& key : keys()) {
        const QString value = environment.value(environmentName(key));
        if (!value.isEmpty())
            environmentValues.insert(key, value);
    }
    // The const reference gives both tables the same pointer type, which the braced list in the
    // merging loop below needs to compile.
    const QHash<QString, QString>& fromEnvironment = environmentValues;

    settings._configFile = given.value(CONFIG, fromEnvironment.value(CONFIG));
    // A missing file is a problem only when somebody named it; the default one may be absent.
    const bool named = !settings._configFile.isEmpty();
    if (!named) {
        settings._configFile =
            QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                .filePath(CONFIG_FILE_NAME);
    }
    if (QFileInfo::exists(settings._configFile)) {
        QSettings file(settings._configFile, QSettings::IniFormat);
        if (file.status() != QSettings::NoError)
            settings._problems.append(u"%1 cannot be read"_s.arg(settings._configFile));
        for (const QString& key : keys()) {
            const QString value = file.value(key).toString();
            // The file is already chosen by now, so a config entry inside it is skipped and cannot
            // lead on to another file.
            if (key != CONFIG && !value.isEmpty())
                settings._values.insert(key, value);
        }
    } else if (named) {
        settings._problems.append(
            u"the configuration file %1 does not exist"_s.arg(settings._configFile));
    }

    // The order is the precedence: options come last and overwrite the environment, which
    // overwrites the file. Empty values are passed over, so --web= leaves a value from the file in
    // place.
    for (const auto* source : {&fromEnvironment, &given}) {
        for (auto it = source->cbegin(); it != source->cend(); ++it) {
            if (!it.value().isEmpty())
                settings._values.insert(it.key(), it.value());
        }
    }

    // Only addresses that were set are checked, not the defaults. One that fails adds a problem
    // but stays in the table.
    for (const QString& key : {API_BASE, CONTENT_BASE}) {
        const QUrl url = settings.address(key, {});
        if (!settings._values.contains(key))
            continue;
        // A bare localhost:8080 ends up here, because "localhost" is parsed as its scheme. The
        // message of the next branch leaves out any user name and password in the address.
        if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http") ||
            url.host().isEmpty()) {
            settings._problems.append(
                u"%1 must be an http or https address, not %2"_s.arg(key, settings.value(key)));
        } else if (!SafeWebAddress::isSafe(url)) {
            // Every request would be refused later, one by one and out of sight.
            settings._problems.append(
                u"%1 must be https unless it is on this machine, not %2"_s.arg(
                    key, url.toString(QUrl::RemoveUserInfo)));
        }
    }
    return settings;
}

QString AppSettings::environmentName(const QString& key)
{
    QString name = u"TESSAVO_"_s;
    for (const QChar c : key) {
        // Each capital gets its own underscore: caFile becomes TESSAVO_CA_FILE.
        if (c.isUpper())
            name += u'_';
        name += c.toUpper();
    }
    return name;
}

QString AppSettings::defaultProfileFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QList<QCommandLineOption> AppSettings::commandLineOptions()
{
    // Each with what it is unless set (also by tessavo.conf or TESSAVO_<KEY>).
    const QList<std::tuple<QString, QString, QString>> settings{
        {CONFIG, u"Settings file, as tessavo-sandbox --write-config writes it."_s,
         u"%1 in the user's config folder"_s.arg(CONFIG_FILE_NAME)},
        {PROFILE, u"Folder of every store file."_s, defaultProfileFolder()},
        {API_BASE, u"Address of the web API."_s, DEFAULT_API_BASE},
        {CA_FILE, u"Extra certificate authorities for the web API (PEM)."_s,
         u"the system's only"_s},
        {RECORDINGS_HOST, u"host[:port] of the recordings endpoint."_s, DEFAULT_RECORDINGS_HOST},
        {CONTENT_BASE, u"Address of the content-delivery host."_s, DEFAULT_CONTENT_BASE},
        {UPDATE_KEY_FILE,
         u"One more public key that update packages may be signed with (the sandbox's test "
         u"key; tessavo-sandbox --write-config names it)."_s,
         u"the built-in key only"_s}};
    // WEB has no entry above although load reads it, so these options do not offer it.
    QList<QCommandLineOption> options;
    for (const auto& [name, description, fallback] : settings)
        options.append(
            describeDefault(QCommandLineOption({name}, description, u"value"_s), fallback));
    return options;
}

QString AppSettings::profileFolder() const
{
    // A relative folder is resolved against the current directory at the time of the call.
    return QDir(value(PROFILE, defaultProfileFolder())).absolutePath();
}

QUrl AppSettings::apiBase() const
{
    return address(API_BASE, DEFAULT_API_BASE);
}

QString AppSettings::caFile() const
{
    const QString file = value(CA_FILE);
    // Empty means no file and has to stay empty, not become a path.
    return file.isEmpty() ? file : QFileInfo(file).absoluteFilePath();
}

QString AppSettings::recordingsHost() const
{
    return value(RECORDINGS_HOST, DEFAULT_RECORDINGS_HOST);
}

QString AppSettings::webControl() const
{
    return value(WEB);
}

QUrl AppSettings::contentBase() const
{
    return address(CONTENT_BASE, DEFAULT_CONTENT_BASE);
}

QString AppSettings::updateKeyFile() const
{
    const QString file = value(UPDATE_KEY_FILE);
    return file.isEmpty() ? file : QFileInfo(file).absoluteFilePath();
}

QString AppSettings::value(const QString& key, const QString& fallback) const
{
    // The fallback applies only to an absent key, which is enough because load stores no empty
    // values.
    return _values.value(key, fallback);
}

QUrl AppSettings::address(const QString& key, const QString& fallback) const
{
    // Strict parsing makes a malformed address invalid instead of repairing it, and the isValid
    // check in load relies on that.
    return QUrl(value(key, fallback), QUrl::StrictMode);
}
