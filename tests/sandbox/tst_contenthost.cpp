// The sandbox's content host with the real update framework: each console command ends in
// what a receiver's user would see.
#include "sandbox/content/SandboxContentHost.h"
#include "sandbox/webapi/WebApiCertificates.h"

#include "platform/app/IUpdateInstaller.h"
#include "platform/app/Updater.h"
#include "platform/net/ContentFetcher.h"
#include "tests/support/FakeClock.h"

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Stands in for the real installer: it notes the file and reports success at once, so a test can
// tell whether an install was asked for without anything being run.
class RecordingInstaller final : public IUpdateInstaller
{
public:
    void install(const QString& file, const QObject*, Done done) override
    {
        installed << file;
        done(true, {});
    }
    QStringList installed;
};

} // namespace

class TestContentHost : public QObject
{
    Q_OBJECT

private:
    // Declared first and so destroyed last: the certificates, the host's content and the downloads
    // live in this folder for as long as _host exists.
    QTemporaryDir _dir;
    WebApiTlsFiles _tls;
    SandboxContentHost _host;

private slots:
    void initTestCase()
    {
        QString error;
        const auto tls =
            WebApiCertificates::prepare(_dir.filePath("tls"), QHostAddress::LocalHost, &error);
        QVERIFY2(tls, qPrintable(error));
        _tls = *tls;
        // The owner is looked up by file name without the leading slash, so a request for
        // "/users/ada.png" is matched here as "users/ada.png". No value means that nobody owns the
        // picture, and the request has to fail.
        _host.setPictureOwner([](const QString& fileName) -> std::optional<QString> {
            if (fileName == "users/ada.png")
                return QString("Ada Field");
            if (fileName == "users/ben.png")
                return QString("Ben Field");
            return std::nullopt;
        });
        // Port 0 lets the system choose a free port, which is why the tests ask baseUrl() for the
        // address instead of assuming one.
        QVERIFY2(_host.start(QHostAddress::LocalHost, 0, _tls, _dir.filePath("content"), "1.0.0",
                             &error),
                 qPrintable(error));
    }

    void commands_data()
    {
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QString>("lastTitle"); // empty: no dialog, up to date
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("installed");
        // 1.0.0 is also settings.currentVersion in commands(), so there is nothing newer to offer.
        QTest::newRow("same version") << QStringList{"update publish 1.0.0"} << ""
                                      << "" << false;
        QTest::newRow("newer") << QStringList{"update publish 1.1.0"} << Updater::TITLE_READY
                               << "1.1.0" << true;
        // The host is not restarted between rows, so this row publishes anew before it damages the
        // update instead of relying on the row before it.
        QTest::newRow("corrupt") << QStringList{"update publish 1.1.0", "update corrupt"}
                                 << Updater::TITLE_FAILED << "SHA-256" << false;
        QTest::newRow("bad signature") << QStringList{"update publish 1.1.0", "update badsig"}
                                       << Updater::TITLE_FAILED << "signature" << false;
        QTest::newRow("unreachable") << QStringList{"update unreachable"} << Updater::TITLE_FAILED
                                     << "Cannot fetch the update descriptor" << false;
    }
    void commands()
    {
        QFETCH(QStringList, commands);
        QFETCH(QString, lastTitle);
        QFETCH(QString, text);
        QFETCH(bool, installed);
        for (const QString& command : commands)
            QCOMPARE(_host.execute(command.split(' ')).last(), "ok");

        FakeClock clock;
        RecordingInstaller installer;
        QList<UpdateDialog> shown;
        Updater::Settings settings;
        settings.descriptorUrl =
            QUrl(_host.baseUrl().toString() + SandboxContentHost::DESCRIPTOR_PATH);
        settings.currentVersion = QVersionNumber(1, 0, 0);
        settings.caFile = _tls.caCertificate;
        settings.extraKeyFile = _host.publicKeyFile();
        settings.downloadFolder = _dir.filePath("updates");
        // Plays the user: it accepts the download when an update is available and leaves the other
        // dialogs unanswered. "Install now" is therefore offered but not pressed.
        auto show = [&](const UpdateDialog& d, const QObject*, auto answer) {
            shown << d;
            if (d.title == Updater::TITLE_AVAILABLE)
                answer(Updater::DOWNLOAD_NOW);
        };
        Updater updater(clock, settings, {show, {}}, installer);
        QSignalSpy reports(&updater, &IUpdater::statusReport);
        updater.initialize();
        clock.advance(0);
        updater.checkNow(true);
        // With no dialog to wait for, the status report is the sign that the check is over. An
        // empty list of dialogs means something only after that.
        if (lastTitle.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 1, 15000);
            QCOMPARE(reports[0][0].toBool(), false);
            QVERIFY(shown.isEmpty());
            return;
        }
        // Dialogs come one after another, TITLE_AVAILABLE before TITLE_READY for instance, so this
        // waits until the newest one has the expected title.
        QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty() && shown.last().title == lastTitle, 15000);
        QVERIFY2(shown.last().text.contains(text), qPrintable(shown.last().text));
        if (installed)
            QVERIFY(shown.last().buttons.contains(Updater::INSTALL_NOW));
        QVERIFY(installer.installed.isEmpty()); // only after "Install now"
    }

    void badCommandSaysHow()
    {
        QVERIFY(_host.execute({"update", "publish", "soon"}).last().startsWith("error: usage"));
        QVERIFY(_host.execute({"update", "explode"}).last().startsWith("error: usage"));
    }

    void picturesAreServedForTheirOwners_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("served");
        QTest::newRow("a user's picture") << "/users/ada.png" << true;
        QTest::newRow("nobody's") << "/users/nobody.png" << false;
        QTest::newRow("no name") << "/" << false;
    }
    void picturesAreServedForTheirOwners()
    {
        QFETCH(QString, path);
        QFETCH(bool, served);
        // An empty error marks success and must agree with "served" both ways: a picture delivered
        // for nobody fails the row too.
        const auto [body, error] = fetch(path);
        QCOMPARE(error.isEmpty(), served);
        if (served)
            QCOMPARE(QImage::fromData(body).size(), QSize(128, 128));
    }

    void everyUserLooksDifferent()
    {
        // The first comparison shows that a user's picture stays the same from one request to the
        // next. Without it, pictures that changed on each request would pass the last check as
        // well.
        const QByteArray ada = fetch("/users/ada.png").first;
        QVERIFY(!ada.isEmpty());
        QCOMPARE(fetch("/users/ada.png").first, ada);
        QVERIFY(fetch("/users/ben.png").first != ada);
    }

private:
    std::pair<QByteArray, QString> fetch(const QString& path)
    {
        ContentFetcher fetcher(_tls.caCertificate);
        // Starts out as a failure, so a fetch that times out cannot be taken for an empty but
        // successful answer.
        std::pair<QByteArray, QString> result{{}, "no answer"};
        bool done = false;
        fetcher.get(QUrl(_host.baseUrl().toString() + path),
                    [&](const QByteArray& body, const QString& error) {
                        result = {body, error};
                        done = true;
                    });
        // On failure the QTRY macro executes a plain "return;", which does not compile in a
        // function that returns a value. The lambda gives it a void function to leave; fetch()
        // then goes on and returns "no answer".
        [&] { QTRY_VERIFY_WITH_TIMEOUT(done, 10000); }();
        return result;
    }
};

QTEST_MAIN(TestContentHost)
#include "tst_contenthost.moc"
