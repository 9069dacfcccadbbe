#include "platform/app/AppSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TestAppSettings : public QObject
{
    Q_OBJECT
private slots:
    // emplace() deletes the previous test's folder with its files and makes a new one, so no
    // configuration file is carried over.
    void init()
    {
        QVERIFY(_config.emplace().isValid());
        // The user's config folder, as the desktop names it.
        qputenv("XDG_CONFIG_HOME", _config->path().toUtf8());
    }

    void aLaterSourceWins_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        const QString def = AppSettings::DEFAULT_API_BASE;
        QTest::newRow("default") << ""
                                 << "" << QStringList() << def;
        QTest::newRow("file, empty environment unset")
            << "https://file.test"
            << "" << QStringList() << "https://file.test";
        QTest::newRow("environment over file")
            << "https://file.test"
            << "https://env.test" << QStringList() << "https://env.test";
        // The option's value may be the next argument, as here, or follow an equals sign, as in
        // the next row.
        QTest::newRow("option over both")
            << "https://file.test"
            << "https://env.test" << QStringList{u"--apiBase"_s, u"http://127.0.0.2:8080/api"_s}
            << "http://127.0.0.2:8080/api";
        QTest::newRow("option with =")
            << ""
            << "" << QStringList{u"--apiBase=https://o.test"_s} << "https://o.test";
        QTest::newRow("empty option is unset")
            << "https://file.test"
            << "" << QStringList{u"--apiBase="_s} << "https://file.test";
    }

    void aLaterSourceWins()
    {
        QFETCH(QString, file);
        QFETCH(QString, environment);
        QFETCH(QStringList, arguments);
        if (!file.isEmpty())
            writeConfig(QDir(_config->path()).filePath(u"tessavo.conf"_s), u"apiBase="_s + file);
        QProcessEnvironment env;
        // Inserted even when the row leaves it empty, which is what checks that a variable set to
        // nothing is ignored.
        env.insert(u"TESSAVO_API_BASE"_s, environment);
        const AppSettings settings =
            AppSettings::load(QStringList{u"tessavo-receiver"_s} + arguments, env);
        // QTEST compares with the column called expected in the current row, so it needs no
        // QFETCH.
        QTEST(settings.apiBase().toString(), "expected");
        QCOMPARE(settings.problems(), QStringList());
    }

    // The configuration file is found through the environment, and the values come from three
    // sources at once. Unknown options such as --unknown and -x are passed over without a problem
    // being reported.
    void everySettingHasItsSources()
    {
        QTemporaryDir elsewhere;
        const QString config = elsewhere.filePath(u"sandbox.conf"_s);
        writeConfig(config,
                    u"recordingsHost=127.0.0.2:1935\ncontentBase=http://127.0.0.2:8081\n"_s);
        QProcessEnvironment env;
        env.insert(u"TESSAVO_CONFIG"_s, config);
        env.insert(u"TESSAVO_CA_FILE"_s, u"ca.pem"_s);
        const AppSettings settings = AppSettings::load(
            {u"tessavo-receiver"_s, u"--unknown"_s, u"--profile"_s, u"relative/profile"_s, u"-x"_s},
            env);
        QCOMPARE(settings.configFile(), config);
        // Relative paths, from an option or from the environment, are made absolute against the
        // current folder.
        QCOMPARE(settings.profileFolder(), QDir::current().absoluteFilePath(u"relative/profile"_s));
        QCOMPARE(settings.caFile(), QDir::current().absoluteFilePath(u"ca.pem"_s));
        QCOMPARE(settings.recordingsHost(), u"127.0.0.2:1935"_s);
        QCOMPARE(settings.contentBase(), QUrl(u"http://127.0.0.2:8081"_s));
        QCOMPARE(settings.problems(), QStringList());
    }

    void defaultsAreTheProductionService()
    {
        const AppSettings settings =
            AppSettings::load({u"tessavo-receiver"_s}, QProcessEnvironment());
        QCOMPARE(settings.apiBase(), QUrl(u"https://api.tessavo.com"_s));
        QCOMPARE(settings.contentBase(), QUrl(u"https://cdn.tessavo.com"_s));
        QCOMPARE(settings.recordingsHost(), u"recordings.tessavo.com"_s);
        // An unset path stays empty; made absolute like the others it would become the current
        // folder.
        QCOMPARE(settings.caFile(), QString());
        QCOMPARE(settings.profileFolder(),
                 QDir(AppSettings::defaultProfileFolder()).absolutePath());
        QCOMPARE(settings.configFile(), QDir(_config->path()).filePath(u"tessavo.conf"_s));
    }

    void badInputIsReported_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("problem");
        QTest::newRow("option without value")
            << QStringList{u"--profile"_s} << "--profile needs a value";
        QTest::newRow("address without scheme")
            << QStringList{u"--apiBase"_s, u"api.test"_s} << "apiBase must be an http";
        QTest::newRow("address of another scheme")
            << QStringList{u"--contentBase=ftp://cdn.test"_s} << "contentBase must be an http";
        QTest::newRow("missing configuration file")
            << QStringList{u"--config"_s, u"/nonexistent/tessavo.conf"_s} << "does not exist";
        // Plain http crosses the network only in the clear: every request would be refused.
        QTest::newRow("http web API elsewhere")
            << QStringList{u"--apiBase=http://api.example.com/v1"_s}
            << "apiBase must be https unless it is on this machine";
        QTest::newRow("http web API on a LAN address")
            << QStringList{u"--apiBase=http://192.168.1.20:8080"_s}
            << "apiBase must be https unless it is on this machine";
        QTest::newRow("http content host elsewhere")
            << QStringList{u"--contentBase=http://cdn.example.com"_s}
            << "contentBase must be https unless it is on this machine";
    }

    void badInputIsReported()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, problem);
        const AppSettings settings =
            AppSettings::load(QStringList{u"p"_s} + arguments, QProcessEnvironment());
        // Exactly one: a bad value must not cause further messages, and the absent default file
        // must not add its own.
        QCOMPARE(settings.problems().size(), 1);
        QVERIFY2(settings.problems().first().contains(problem),
                 qPrintable(settings.problems().first()));
    }

    // The variable is the prefix TESSAVO_ and the name in capitals, with an underscore before each
    // inner capital: apiBase becomes API_BASE.
    void environmentNames()
    {
        QCOMPARE(AppSettings::environmentName(u"profile"_s), u"TESSAVO_PROFILE"_s);
        QCOMPARE(AppSettings::environmentName(u"apiBase"_s), u"TESSAVO_API_BASE"_s);
        QCOMPARE(AppSettings::environmentName(u"caFile"_s), u"TESSAVO_CA_FILE"_s);
        QCOMPARE(AppSettings::environmentName(u"recordingsHost"_s), u"TESSAVO_RECORDINGS_HOST"_s);
        QCOMPARE(AppSettings::environmentName(u"contentBase"_s), u"TESSAVO_CONTENT_BASE"_s);
    }

private:
    // The file is closed, and so written out, when the function returns, before load() reads it. A
    // failed QVERIFY marks the test as failed but leaves only this helper.
    static void writeConfig(const QString& path, const QString& content)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content.toUtf8());
    }

    // Optional so that init() can replace the folder for each test; the folder on disk is removed
    // with the object.
    std::optional<QTemporaryDir> _config;
};

QTEST_GUILESS_MAIN(TestAppSettings)
#include "tst_appsettings.moc"
