// The update framework against a real HTTPS content host in the test: every outcome of a
// check and a download, with a recording installer (tests must not install).
#include "platform/app/IUpdateInstaller.h"
#include "platform/app/UpdateDescriptor.h"
#include "platform/app/UpdateSignature.h"
#include "platform/app/Updater.h"
#include "platform/time/FakeClock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QProcess>
#include <QSignalSpy>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {

class RecordingInstaller final : public IUpdateInstaller
{
public:
    void install(const QString& file, Done done) override
    {
        QFile package(file);
        QVERIFY(package.open(QIODevice::ReadOnly));
        installed << package.readAll();
        done(succeed, succeed ? QString() : QStringLiteral("dpkg said no"));
    }
    QList<QByteArray> installed;
    bool succeed = true;
};

struct Shown
{
    UpdateDialog dialog;
    std::function<void(const QString&)> answer;
};

} // namespace

class TestUpdater : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir _dir;
    QHttpServer _server;
    quint16 _port = 0;
    QByteArray _descriptor;
    QByteArray _package;
    int _descriptorRequests = 0;
    UpdateSignature::KeyPair _keys = UpdateSignature::generateKeyPair();

    QString base(const QString& host = "127.0.0.1") const
    {
        return QStringLiteral("https://%1:%2").arg(host).arg(_port);
    }
    // A descriptor for the package as served, changed by the row.
    UpdateDescriptor descriptorFor(const QByteArray& package, const QString& version = "2.0.0")
    {
        UpdateDescriptor d;
        d.version = QVersionNumber::fromString(version);
        d.url = QUrl(base() + "/package/tessavo_2.0.0_amd64.deb");
        d.size = package.size();
        d.sha256 = QCryptographicHash::hash(package, QCryptographicHash::Sha256);
        d.signature = UpdateSignature::sign(package, _keys.secretKey);
        d.notes = "Better meters.";
        return d;
    }
    QString keyFile()
    {
        const QString path = _dir.filePath("update.key");
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(_keys.publicKey.toBase64() + "\n");
        return path;
    }
    Updater::Settings settings(bool* relaunched)
    {
        Updater::Settings s;
        s.descriptorUrl = QUrl(base() + "/versioning/RODEvazuver/version.xml");
        s.currentVersion = QVersionNumber(1, 5, 0);
        s.caFile = _dir.filePath("cert.pem");
        s.extraKeyFile = keyFile();
        s.downloadFolder = _dir.filePath("updates");
        s.relaunch = [relaunched] { *relaunched = true; };
        return s;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        QProcess openssl;
        openssl.start("openssl",
                      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                       "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                       "subjectAltName=IP:127.0.0.1", "-keyout", _dir.filePath("key.pem"), "-out",
                       _dir.filePath("cert.pem")});
        QVERIFY(openssl.waitForFinished(30000));
        QCOMPARE(openssl.exitCode(), 0);
        QFile certFile(_dir.filePath("cert.pem")), keyFile(_dir.filePath("key.pem"));
        QVERIFY(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
        _server.sslSetup(QSslCertificate(&certFile), QSslKey(&keyFile, QSsl::Ec));
        _server.route("/versioning/RODEvazuver/version.xml", [this] {
            ++_descriptorRequests;
            return QHttpServerResponse("application/xml", _descriptor);
        });
        _server.route("/package/<arg>", [this](const QString& name) {
            if (name == "moved.deb") {
                QHttpServerResponse moved(QHttpServerResponder::StatusCode::Found);
                moved.setHeader("Location", (base("localhost") + "/package/x.deb").toUtf8());
                return moved;
            }
            return QHttpServerResponse("application/vnd.debian.binary-package", _package);
        });
        _port = _server.listen(QHostAddress::LocalHost, 0);
        QVERIFY(_port != 0);
    }

    void outcomes_data()
    {
        QTest::addColumn<QByteArray>("descriptor");
        QTest::addColumn<QByteArray>("served");
        QTest::addColumn<QString>("error"); // empty: installed

        const QByteArray package("!<arch>\nthe new version's package bytes\n");
        auto xml = [&](auto change) {
            UpdateDescriptor d = descriptorFor(package);
            change(d);
            return d.toXml();
        };
        auto same = [](UpdateDescriptor&) {};
        QTest::newRow("valid") << xml(same) << package << "";
        QTest::newRow("not xml") << QByteArray("{\"version\":1}") << package << "not XML";
        QTest::newRow("missing field")
            << QByteArray("<update><version>2.0.0</version></update>") << package << "has no <url>";
        QTest::newRow("bad version") << xml(same).replace("2.0.0</version>", "2.0-beta</version>")
                                     << package << "is not a version number";
        QTest::newRow("not https") << xml([&](UpdateDescriptor& d) { d.url.setScheme("http"); })
                                   << package << "is not https";
        QTest::newRow("redirect to another host")
            << xml([&](UpdateDescriptor& d) { d.url.setPath("/package/moved.deb"); }) << package
            << "redirected to another host";
        QTest::newRow("truncated") << xml(same) << package.left(10) << "incomplete";
        QTest::newRow("larger than said") << xml(same) << package + "more"
                                          << "larger than";
        QByteArray flipped = package;
        flipped[3] = 'X';
        QTest::newRow("wrong sha-256") << xml(same) << flipped << "SHA-256 does not match";
        QTest::newRow("wrong signature") << xml([&](UpdateDescriptor& d) {
            d.signature =
                UpdateSignature::sign(package, UpdateSignature::generateKeyPair().secretKey);
        }) << package << "signature is not valid";
    }
    void outcomes()
    {
        QFETCH(QByteArray, descriptor);
        QFETCH(QByteArray, served);
        QFETCH(QString, error);
        _descriptor = descriptor;
        _package = served;

        FakeClock clock;
        RecordingInstaller installer;
        QList<Shown> shown;
        bool relaunched = false;
        Updater updater(
            clock, settings(&relaunched),
            [&](const UpdateDialog& d, auto answer) {
                shown << Shown{d, answer};
            },
            installer);
        QSignalSpy reports(&updater, &IUpdater::statusReport);
        QSignalSpy beforeInstall(&updater, &IUpdater::beforeInstall);
        QSignalSpy initialized(&updater, &IUpdater::initialized);
        updater.initialize();
        clock.advance(0);
        QCOMPARE(initialized.size(), 1);
        updater.checkNow(true);
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, 15000);
        if (shown[0].dialog.title == Updater::TITLE_AVAILABLE) {
            QCOMPARE(reports.size(), 1);
            QVERIFY(shown[0].dialog.text.contains("Better meters."));
            shown[0].answer(Updater::DOWNLOAD_NOW);
            QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 2, 15000);
        }
        const UpdateDialog last = shown.last().dialog;
        if (error.isEmpty()) {
            QCOMPARE(last.title, Updater::TITLE_READY);
            shown.last().answer(Updater::INSTALL_NOW);
            QCOMPARE(beforeInstall.size(), 1);
            QCOMPARE(installer.installed, QList<QByteArray>{served});
            QVERIFY(relaunched);
        } else {
            QCOMPARE(last.title, Updater::TITLE_FAILED);
            QVERIFY2(last.text.contains(error), qPrintable(last.text));
            QCOMPARE(last.buttons, QStringList{Updater::OK});
            QVERIFY(installer.installed.isEmpty());
            QCOMPARE(beforeInstall.size(), 0);
        }
        // Nothing half-downloaded or installed stays behind.
        QCOMPARE(QDir(_dir.filePath("updates")).entryList(QDir::Files), QStringList());
        QCOMPARE(updater.state(), Updater::State::Idle);
    }

    void serverThatStopsMidDownloadLeavesNothing()
    {
        // Says 4096 bytes, sends 1000, hangs up.
        QSslServer cutting;
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        QFile certFile(_dir.filePath("cert.pem")), keyFile(_dir.filePath("key.pem"));
        QVERIFY(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
        tls.setLocalCertificate(QSslCertificate(&certFile));
        tls.setPrivateKey(QSslKey(&keyFile, QSsl::Ec));
        cutting.setSslConfiguration(tls);
        connect(&cutting, &QSslServer::pendingConnectionAvailable, &cutting, [&cutting] {
            auto* socket = static_cast<QSslSocket*>(cutting.nextPendingConnection());
            connect(socket, &QSslSocket::readyRead, socket, [socket] {
                if (!socket->readAll().contains("\r\n\r\n"))
                    return;
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 4096\r\n\r\n" +
                              QByteArray(1000, 'x'));
                socket->flush();
                socket->disconnectFromHost();
            });
        });
        QVERIFY(cutting.listen(QHostAddress::LocalHost, 0));

        const QByteArray package(4096, 'x');
        UpdateDescriptor d = descriptorFor(package);
        d.url.setPort(cutting.serverPort());
        _descriptor = d.toXml();
        FakeClock clock;
        RecordingInstaller installer;
        QList<Shown> shown;
        bool relaunched = false;
        Updater updater(
            clock, settings(&relaunched),
            [&](const UpdateDialog& dialog, auto answer) {
                shown << Shown{dialog, answer};
                if (dialog.title == Updater::TITLE_AVAILABLE)
                    answer(Updater::DOWNLOAD_NOW);
            },
            installer);
        updater.initialize();
        clock.advance(0);
        updater.checkNow(true);
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 2, 15000);
        QCOMPARE(shown[1].dialog.title, Updater::TITLE_FAILED);
        QVERIFY2(shown[1].dialog.text.contains("update package"), qPrintable(shown[1].dialog.text));
        QVERIFY(installer.installed.isEmpty());
        QCOMPARE(QDir(_dir.filePath("updates")).entryList(QDir::Files), QStringList());
    }

    void notNewerReportsNoUpdateAndShowsNothing_data()
    {
        QTest::addColumn<QString>("version");
        QTest::newRow("equal") << "1.5.0";
        QTest::newRow("older") << "1.4.9";
    }
    void notNewerReportsNoUpdateAndShowsNothing()
    {
        QFETCH(QString, version);
        _package = "bytes";
        _descriptor = descriptorFor(_package, version).toXml();
        FakeClock clock;
        RecordingInstaller installer;
        int dialogs = 0;
        bool relaunched = false;
        Updater updater(
            clock, settings(&relaunched), [&](const UpdateDialog&, auto) { ++dialogs; }, installer);
        QSignalSpy reports(&updater, &IUpdater::statusReport);
        updater.initialize();
        clock.advance(0);
        updater.checkNow(true);
        QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 1, 15000);
        QCOMPARE(reports[0][0].toBool(), false);
        QCOMPARE(dialogs, 0);
    }

    void checksEveryDayAndAnUnreachableHostIsQuietUnlessManual()
    {
        _package = "bytes";
        _descriptor = descriptorFor(_package, "1.0.0").toXml();
        FakeClock clock;
        RecordingInstaller installer;
        QList<UpdateDialog> shown;
        bool relaunched = false;
        Updater::Settings s = settings(&relaunched);
        Updater updater(
            clock, s, [&](const UpdateDialog& d, auto) { shown << d; }, installer);
        QSignalSpy reports(&updater, &IUpdater::statusReport);
        updater.initialize();
        clock.advance(0);
        const int before = _descriptorRequests;
        clock.advance(Updater::CHECK_INTERVAL_MS - 1);
        QCOMPARE(_descriptorRequests, before);
        clock.advance(1);
        QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 1, 15000);
        QCOMPARE(_descriptorRequests, before + 1);

        s.descriptorUrl.setPort(1); // nothing listens there
        Updater unreachable(
            clock, s, [&](const UpdateDialog& d, auto) { shown << d; }, installer);
        unreachable.initialize();
        clock.advance(0);
        unreachable.checkNow(false);
        QTRY_COMPARE_WITH_TIMEOUT(unreachable.state(), Updater::State::Idle, 15000);
        QVERIFY(shown.isEmpty());
        unreachable.checkNow(true);
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, 15000);
        QCOMPARE(shown[0].title, Updater::TITLE_FAILED);
        QVERIFY2(shown[0].text.contains("Cannot fetch the update descriptor"),
                 qPrintable(shown[0].text));
    }

    void initializationErrors_data()
    {
        QTest::addColumn<QString>("installProblem");
        QTest::addColumn<QString>("keyText");
        QTest::addColumn<QString>("error");
        QTest::newRow("cannot install") << "no pkexec"
                                        << ""
                                        << "cannot be updated: no pkexec";
        QTest::newRow("bad key file") << ""
                                      << "not a key"
                                      << "holds no public key";
    }
    void initializationErrors()
    {
        QFETCH(QString, installProblem);
        QFETCH(QString, keyText);
        QFETCH(QString, error);
        FakeClock clock;
        RecordingInstaller installer;
        bool relaunched = false;
        Updater::Settings s = settings(&relaunched);
        s.installProblem = installProblem;
        if (!keyText.isEmpty()) {
            QFile file(s.extraKeyFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(keyText.toUtf8());
        }
        Updater updater(
            clock, s, [](const UpdateDialog&, auto) {}, installer);
        QSignalSpy errors(&updater, &IUpdater::generalError);
        QSignalSpy initialized(&updater, &IUpdater::initialized);
        updater.initialize();
        QCOMPARE(errors.size(), 0); // never from inside the call
        clock.advance(0);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0][0].toString().contains(error), qPrintable(errors[0][0].toString()));
        QCOMPARE(initialized.size(), 0);
        QCOMPARE(clock.activeTimerCount(), 0);
    }
};

QTEST_MAIN(TestUpdater)
#include "tst_updater.moc"
