#pragma once

#include <QCommandLineOption>
#include <QHash>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUrl>

// The settings the programs read, each from three sources, a later one winning:
//   1. "key=value" lines of tessavo.conf in the user's config folder (or the file that
//      --config / TESSAVO_CONFIG names),
//   2. environment variables TESSAVO_<KEY> (profile: TESSAVO_PROFILE, apiBase:
//      TESSAVO_API_BASE, ...),
//   3. command-line options --<key> VALUE or --<key>=VALUE.
// Empty values count as unset. Unknown options are left to the program.
class AppSettings
{
public:
    static inline const QString CONFIG_FILE_NAME = QStringLiteral("tessavo.conf");

    static inline const QString CONFIG = QStringLiteral("config");
    static inline const QString PROFILE = QStringLiteral("profile");
    static inline const QString API_BASE = QStringLiteral("apiBase");
    static inline const QString CA_FILE = QStringLiteral("caFile");
    static inline const QString RECORDINGS_HOST = QStringLiteral("recordingsHost");
    static inline const QString CONTENT_BASE = QStringLiteral("contentBase");
    static inline const QString UPDATE_KEY_FILE = QStringLiteral("updateKeyFile");
    // The receiver's browser control page: ADDR:PORT, or empty for off (its own option).
    static inline const QString WEB = QStringLiteral("web");

    static inline const QString DEFAULT_API_BASE = QStringLiteral("https://api.tessavo.com");
    static inline const QString DEFAULT_RECORDINGS_HOST = QStringLiteral("recordings.tessavo.com");
    static inline const QString DEFAULT_CONTENT_BASE = QStringLiteral("https://cdn.tessavo.com");

    // arguments as QCoreApplication::arguments() gives them: the program first.
    static AppSettings
    load(const QStringList& arguments,
         const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

    // "TESSAVO_" and the key in upper case, words split at capitals: apiBase -> TESSAVO_API_BASE.
    static QString environmentName(const QString& key);
    // The per-user application data folder, where the stores live unless a profile is given.
    static QString defaultProfileFolder();
    // Every setting as a program's command line offers it: its key, what it means and what it
    // is unless set.
    static QList<QCommandLineOption> commandLineOptions();

    // Absolute; every store file lives in it.
    QString profileFolder() const;
    // The web API's origin, optionally with a path prefix.
    QUrl apiBase() const;
    // A PEM file of extra certificate authorities for the web API; empty for none.
    QString caFile() const;
    // host[:port] of the recordings endpoint.
    QString recordingsHost() const;
    // Where the update descriptor and the users' pictures are served.
    QUrl contentBase() const;
    // A file with one more public key that update packages may be signed with (the sandbox's
    // test key); empty for the built-in key only.
    QString updateKeyFile() const;
    // ADDR:PORT of the receiver's browser control page; empty: off.
    QString webControl() const;

    // The configuration file that was read, or would have been.
    const QString& configFile() const { return _configFile; }
    // What could not be used, one line each, for the program to report before it starts.
    const QStringList& problems() const { return _problems; }

private:
    QString value(const QString& key, const QString& fallback = {}) const;
    QUrl address(const QString& key, const QString& fallback) const;

    QHash<QString, QString> _values;
    QString _configFile;
    QStringList _problems;
};
