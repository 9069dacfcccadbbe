// The update framework against a real HTTPS content host in the test: every outcome of a
// check and a download, its progress dialog, a cancel and a full disk, with a recording
// installer (tests must not install).
#include "platform/app/IUpdateInstaller.h"
#include "platform/app/UpdateDescriptor.h"
#include "platform/app/UpdateSignature.h"
#include "platform/app/Updater.h"
#include "tests/support/FakeClock.h"
#include "tests/support/PrivateTmpfs.h"
#include "tests/support/RecordingAlertPresenter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Stands in for the real installer and keeps the bytes of each package it is handed, not the path:
// by the time a test looks, the updates folder is expected to be empty again, so the file could no
// longer be read.
class RecordingInstaller final : public IUpdateInstaller
{
public:
    // Reads the whole file and calls done before returning. That is why a test can check
    // installed, the relaunch flag and the emptied folder right after it answers "Install now",
    // without waiting. If the file cannot be opened, QVERIFY leaves the method early and done is
    // not called.
    void install(const QString& file, const QObject*, Done done) override
    {
        QFile package(file);
        QVERIFY(package.open(QIODevice::ReadOnly));
        installed << package.readAll();
        done(succeed, succeed ? QString() : QStringLiteral("dpkg said no"));
    }
    QList<QByteArray> installed;
    bool succeed = true;
};

// The framework's dialogs as the programs show them: alerts that the test answers.
Updater::Dialogs through(RecordingAlertPresenter& alerts)
{
    // Captures nothing, so both callbacks below hold a copy of it. The alerts recorder, however,
    // is held by reference and has to outlive every Updater that is given these dialogs.
    auto request = [](const UpdateDialog& d) { return AlertRequest{d.title, d.text, d.buttons}; };
    // The two callbacks fill the Dialogs in order: first the one for plain alerts, then the one
    // for progress. The second passes back what showProgress returns, so the updater can go on
    // moving and closing that dialog.
    return {
        [&alerts, request](const UpdateDialog& d, const QObject* context, Updater::Answer answer) {
            alerts.showAlert(request(d), context, std::move(answer));
        },
        [&alerts, request](const UpdateDialog& d, Updater::Answer answer) {
            return alerts.showProgress(request(d), std::move(answer));
        }};
}

// Serves one package over HTTPS a piece at a time, the next piece only when the test asks,
// so every step of a download is seen; it can also hang up after a piece.
class PacedPackageServer
{
public:
    // Port 0 lets the system pick a free port. The result of listen is not checked here; a failure
    // shows as port() being 0, which callers test before they use the server.
    PacedPackageServer(const QSslConfiguration& tls, QByteArray body, qint64 piece)
        : _body(std::move(body)), _piece(piece)
    {
        _server.setSslConfiguration(tls);
        _server.listen(QHostAddress::LocalHost, 0);
        // QSslServer queues a connection once its TLS handshake is done, and its sockets are
        // QSslSockets, so the static_cast holds. This class is no QObject, so _server is the
        // context of the connections, and they end when it does.
        QObject::connect(&_server, &QSslServer::pendingConnectionAvailable, &_server, [this] {
            _socket = static_cast<QSslSocket*>(_server.nextPendingConnection());
            QObject::connect(_socket, &QSslSocket::disconnected, &_server,
                             [this] { _clientGone = true; });
            QObject::connect(_socket, &QSslSocket::readyRead, &_server, [this] {
                _request += _socket->readAll();
                // The request may arrive in several reads, so nothing is answered until the blank
                // line that ends its header. A _sent of 0 or more means that the answer has
                // already begun. Nothing sets it back, so one server object answers one request in
                // its life; a later download that must finish needs a new server.
                if (_sent >= 0 || !_request.contains("\r\n\r\n"))
                    return;
                // Announces the full length although a single piece follows at once. The client
                // therefore knows the total from the start, and a hang-up after that piece leaves
                // it with fewer bytes than promised.
                _socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                               "Content-Length: " +
                               QByteArray::number(_body.size()) + "\r\n\r\n");
                _sent = 0;
                sendNext();
            });
        });
    }
    quint16 port() const { return _server.serverPort(); }
    qint64 sent() const { return _sent; }
    bool clientGone() const { return _clientGone; }
    // Sends one piece and does nothing before the request, after the last piece or when the socket
    // is gone. With a body of 65539 bytes and pieces of 16384, four calls bring _sent to 65536,
    // mid() cuts the fifth piece to the 3 bytes left, and a sixth call returns at once.
    void sendNext()
    {
        if (!_socket || _sent < 0 || _sent >= _body.size())
            return;
        const QByteArray piece = _body.mid(_sent, _piece);
        _sent += piece.size();
        _socket->write(piece);
        // Hands the bytes on now instead of when the event loop next gets to them.
        _socket->flush();
    }
    void hangUp()
    {
        // disconnectFromHost first writes out what is still queued, so the client receives the
        // last piece before the connection closes.
        if (_socket)
            _socket->disconnectFromHost();
    }

private:
    QSslServer _server;
    // The server owns the socket as its child; the QPointer turns null if the socket is deleted,
    // which sendNext and hangUp check.
    QPointer<QSslSocket> _socket;
    QByteArray _request;
    QByteArray _body;
    qint64 _piece;
    qint64 _sent = -1; // nothing before the request
    bool _clientGone = false;
};

} // namespace

// One content host serves all tests. Its routes read _descriptor and _package when a request comes
// in, so a test sets both before it starts a check. The host, the paced servers and the updaters
// share the test's thread, so requests move only while a QTRY macro or processEvents runs the
// event loop.
class TestUpdater : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir _dir;
    QHttpServer _server;
    quint16 _port = 0;
    QByteArray _descriptor;
    QByteArray _package;
    // Not reset between tests; a test notes the value first and compares with that.
    int _descriptorRequests = 0;
    // The secret half signs the packages in descriptorFor, and the public half reaches the updater
    // through the key file that settings() names.
    UpdateSignature::KeyPair _keys = UpdateSignature::generateKeyPair();
    QSslConfiguration _tls = QSslConfiguration::defaultConfiguration();

    // Needs the port that initTestCase sets. The host can be swapped because "localhost" reaches
    // the same server under another name, which is what the redirect row needs.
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
        // Size, hash and signature are taken from the bytes passed in, not from _package. A test
        // can therefore describe one package and serve another to make exactly one of the checks
        // fail.
        d.size = package.size();
        d.sha256 = QCryptographicHash::hash(package, QCryptographicHash::Sha256);
        d.signature = UpdateSignature::sign(package, _keys.secretKey);
        d.notes = "Better meters.";
        return d;
    }
    // Offers the package from the paced server instead of the content host.
    void offerFrom(const PacedPackageServer& paced, const QByteArray& package)
    {
        UpdateDescriptor d = descriptorFor(package);
        // Just the port changes. Host and certificate stay the same, so the updater accepts the
        // paced server as it does the content host, which still serves the descriptor.
        d.url.setPort(paced.port());
        _descriptor = d.toXml();
    }
    // Runs with each settings() call and truncates the file, so a bad key that one test wrote
    // there is replaced by the good one before the next updater is set up.
    QString keyFile()
    {
        const QString path = _dir.filePath("update.key");
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(_keys.publicKey.toBase64() + "\n");
        return path;
    }
    // The relaunch callback keeps the pointer to relaunched, so that flag has to live as long as
    // the updater.
    Updater::Settings settings(bool* relaunched, const QString& folder = {})
    {
        Updater::Settings s;
        s.descriptorUrl = QUrl(base() + "/versioning/RODEvazuver/version.xml");
        // The version that offers are measured against: 2.0.0 is newer, 1.5.0 is equal and 1.4.9
        // is older.
        s.currentVersion = QVersionNumber(1, 5, 0);
        // The server's certificate is self-signed, so it serves as its own authority here. Without
        // it the TLS connections to the test's servers would be refused.
        s.caFile = _dir.filePath("cert.pem");
        s.extraKeyFile = keyFile();
        s.downloadFolder = folder.isEmpty() ? _dir.filePath("updates") : folder;
        s.relaunch = [relaunched] { *relaunched = true; };
        return s;
    }
    // One updater with its dialogs recorded, initialized and ready to check.
    struct Run
    {
        FakeClock clock;
        RecordingInstaller installer;
        RecordingAlertPresenter alerts;
        bool relaunched = false;
        // Declared last and so destroyed first, while the clock, installer, alerts and flag it
        // refers to still exist. For the same reason a Run is created on the heap and not moved
        // afterwards.
        std::unique_ptr<Updater> updater;
    };
    // Offering the package from the paced server; null when that server is not listening.
    std::unique_ptr<Run> startRun(const PacedPackageServer& paced, const QByteArray& package,
                                  const QString& folder = {})
    {
        // Reports a dead server by returning null, because QVERIFY contains a plain return and
        // does not compile in a function with a return value. Callers check the result with
        // QVERIFY.
        if (paced.port() == 0)
            return nullptr;
        offerFrom(paced, package);
        auto run = std::make_unique<Run>();
        run->updater = std::make_unique<Updater>(run->clock, settings(&run->relaunched, folder),
                                                 through(run->alerts), run->installer);
        run->updater->initialize();
        // initialize() gives its result through the clock and not from inside the call, so the
        // clock has to run once, by zero milliseconds, before a check.
        run->clock.advance(0);
        return run;
    }
    // The next piece goes out once the one before has been counted.
    static void pace(Updater& updater, PacedPackageServer& paced)
    {
        // One piece can reach the updater in several reads. After 16384 bytes were sent, a report
        // of 8000 asks for nothing; the report of 16384 equals sent() and releases the next piece.
        // Connect this before the download starts: if the first piece's report is missed, nothing
        // asks for the second.
        connect(&updater, &Updater::downloadProgress, &updater, [&paced](qint64 received) {
            if (received == paced.sent())
                paced.sendNext();
        });
    }
    // A manual check that is answered "Download now"; waits for the download to begin.
    static void checkAndDownload(Updater& updater, RecordingAlertPresenter& alerts)
    {
        // Counting first lets the helper serve a second check in the same run: the new offer has
        // the index before, whatever dialogs came earlier.
        const qsizetype before = alerts.alerts().size();
        updater.checkNow(true);
        QTRY_COMPARE_WITH_TIMEOUT(alerts.alerts().size(), before + 1, 15000);
        QCOMPARE(alerts.alerts().last().request.title, Updater::TITLE_AVAILABLE);
        QVERIFY(alerts.answer(before, Updater::DOWNLOAD_NOW));
    }
    // The index of the first progress alert; -1 when none showed.
    static qsizetype progressAlert(const RecordingAlertPresenter& alerts)
    {
        for (qsizetype i = 0; i < alerts.alerts().size(); ++i)
            if (alerts.alerts()[i].progress)
                return i;
        return -1;
    }
    static QStringList filesIn(const QString& folder)
    {
        // A folder that does not exist gives an empty list too, so "no files" holds whether the
        // updater emptied the folder or never made it.
        return QDir(folder).entryList(QDir::Files);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        QProcess openssl;
        // The address has to be in subjectAltName, since that is where a client looks for the IP
        // it connected to. The key is an EC key without a passphrase, which is how QSslKey reads
        // it below.
        openssl.start("openssl",
                      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                       "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                       "subjectAltName=IP:127.0.0.1", "-keyout", _dir.filePath("key.pem"), "-out",
                       _dir.filePath("cert.pem")});
        // Also false when openssl could not be started, so a machine without it fails here and not
        // later with an empty certificate.
        QVERIFY(openssl.waitForFinished(30000));
        QCOMPARE(openssl.exitCode(), 0);
        QFile certFile(_dir.filePath("cert.pem")), keyFile(_dir.filePath("key.pem"));
        QVERIFY(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
        const QSslCertificate certificate(&certFile);
        const QSslKey key(&keyFile, QSsl::Ec);
        // The paced servers get their certificate from _tls and the content host gets the same one
        // through sslSetup, so a single caFile covers both.
        _tls.setLocalCertificate(certificate);
        _tls.setPrivateKey(key);
        _server.sslSetup(certificate, key);
        _server.route("/versioning/RODEvazuver/version.xml", [this] {
            ++_descriptorRequests;
            return QHttpServerResponse("application/xml", _descriptor);
        });
        _server.route("/package/<arg>", [this](const QString& name) {
            if (name == "moved.deb") {
                QHttpServerResponse moved(QHttpServerResponder::StatusCode::Found);
                // Points to the same server under the name localhost. The package would be there
                // to fetch, so the row can fail only because the host name changed.
                moved.setHeader("Location", (base("localhost") + "/package/x.deb").toUtf8());
                return moved;
            }
            return QHttpServerResponse("application/vnd.debian.binary-package", _package);
        });
        _port = _server.listen(QHostAddress::LocalHost, 0);
        QVERIFY(_port != 0);
    }
    // Runs after each data row, also after a failed one, so neither partial packages nor the
    // filler that uses up the small disk reach the next row. The mount point is touched only when
    // the mount exists.
    void cleanup()
    {
        QDir(_dir.filePath("updates")).removeRecursively();
        if (PrivateTmpfs::problem().isEmpty()) {
            QFile::remove(PrivateTmpfs::mountPoint() + "/filler");
            QDir(PrivateTmpfs::mountPoint() + "/updates").removeRecursively();
        }
    }

    void outcomes_data()
    {
        QTest::addColumn<QByteArray>("descriptor");
        QTest::addColumn<QByteArray>("served");
        QTest::addColumn<QString>("error"); // empty: installed

        const QByteArray package("!<arch>\nthe new version's package bytes\n");
        // Starts from a valid descriptor and applies one change before it is written as XML, so
        // each row built this way differs from the valid one in a single point.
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
        // Edited in the finished XML because a QVersionNumber cannot hold "2.0-beta". The closing
        // tag is part of the search text, so the 2.0.0 in the package URL stays as it is.
        QTest::newRow("bad version") << xml(same).replace("2.0.0</version>", "2.0-beta</version>")
                                     << package << "is not a version number";
        QTest::newRow("not https") << xml([&](UpdateDescriptor& d) { d.url.setScheme("http"); })
                                   << package << "is not https";
        QTest::newRow("redirect to another host")
            << xml([&](UpdateDescriptor& d) { d.url.setPath("/package/moved.deb"); }) << package
            << "redirected to another host";
        // The descriptor says 40 bytes and 10 are served; the next row serves 44 for the same 40.
        QTest::newRow("truncated") << xml(same) << package.left(10) << "incomplete";
        QTest::newRow("larger than said") << xml(same) << package + "more"
                                          << "larger than";
        QByteArray flipped = package;
        // Changes one byte and keeps the length, so the size still matches and the hash is what
        // gives the package away.
        flipped[3] = 'X';
        QTest::newRow("wrong sha-256") << xml(same) << flipped << "SHA-256 does not match";
        // Size and hash are right, and the signature is a proper one over the same bytes, but made
        // with a key that the updater was not given.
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
        RecordingAlertPresenter alerts;
        bool relaunched = false;
        Updater updater(clock, settings(&relaunched), through(alerts), installer);
        QSignalSpy reports(&updater, &IUpdater::statusReport);
        QSignalSpy beforeInstall(&updater, &IUpdater::beforeInstall);
        QSignalSpy initialized(&updater, &IUpdater::initialized);
        updater.initialize();
        clock.advance(0);
        QCOMPARE(initialized.size(), 1);
        updater.checkNow(true);
        QTRY_COMPARE_WITH_TIMEOUT(alerts.alerts().size(), 1, 15000);
        // Rows with a bad descriptor get the failure dialog as their first alert and skip this
        // block. The others are offered the update first and meet their error, if there is one, in
        // the download.
        if (alerts.alerts()[0].request.title == Updater::TITLE_AVAILABLE) {
            QCOMPARE(reports.size(), 1);
            QVERIFY(alerts.alerts()[0].request.text.contains("Better meters."));
            QVERIFY(alerts.answer(0, Updater::DOWNLOAD_NOW));
        }
        // The progress dialog, when the download began, gives way to the last one.
        QTRY_VERIFY_WITH_TIMEOUT(alerts.openCount() == 1 && !alerts.alerts().last().progress,
                                 15000);
        const AlertRequest last = alerts.alerts().last().request;
        if (error.isEmpty()) {
            // The whole list is compared, so an extra or repeated dialog fails the row as well. It
            // also fixes index 2, answered below, as the install dialog.
            QCOMPARE(alerts.titles(),
                     (QStringList{Updater::TITLE_AVAILABLE, Updater::TITLE_DOWNLOADING,
                                  Updater::TITLE_READY}));
            QVERIFY(alerts.answer(2, Updater::INSTALL_NOW));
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
        QCOMPARE(filesIn(_dir.filePath("updates")), QStringList());
        QCOMPARE(updater.state(), Updater::State::Idle);
    }

    // A dialog the updater left open is its own: answered after the updater's cancel or once
    // the updater is gone, it starts no download and installs nothing.
    void anAnswerAfterTheUpdaterStoppedDoesNothing_data()
    {
        QTest::addColumn<bool>("downloaded");
        QTest::addColumn<bool>("gone");
        // The first value chooses which dialog is left open, the offer or the install question;
        // the second whether the updater is cancelled or destroyed under it.
        QTest::newRow("offer, cancelled") << false << false;
        QTest::newRow("offer, updater gone") << false << true;
        QTest::newRow("install, cancelled") << true << false;
        QTest::newRow("install, updater gone") << true << true;
    }
    void anAnswerAfterTheUpdaterStoppedDoesNothing()
    {
        QFETCH(bool, downloaded);
        QFETCH(bool, gone);
        _package = "!<arch>\nthe new version's package bytes\n";
        _descriptor = descriptorFor(_package).toXml();
        FakeClock clock;
        RecordingInstaller installer;
        RecordingAlertPresenter alerts;
        bool relaunched = false;
        auto updater =
            std::make_unique<Updater>(clock, settings(&relaunched), through(alerts), installer);
        updater->initialize();
        clock.advance(0);
        updater->checkNow(true);
        QTRY_COMPARE_WITH_TIMEOUT(alerts.alerts().size(), 1, 15000);
        if (downloaded) {
            QVERIFY(alerts.answer(0, Updater::DOWNLOAD_NOW));
            QTRY_COMPARE_WITH_TIMEOUT(updater->state(), Updater::State::Ready, 15000);
        }
        // The dialog left open is the last one: index 0 for the offer, or 2 once the progress and
        // install dialogs have followed.
        const qsizetype open = alerts.alerts().size() - 1;
        if (gone)
            updater.reset();
        else
            updater->cancel();
        const int requests = _descriptorRequests;
        // The answer has to be accepted, which shows that the dialog is still open after the
        // updater stopped. Advancing the clock and processing events then gives any late reaction
        // its chance to show before the checks.
        QVERIFY(alerts.answer(open, downloaded ? Updater::INSTALL_NOW : Updater::DOWNLOAD_NOW));
        clock.advance(0);
        QCoreApplication::processEvents();
        QCOMPARE(alerts.alerts().size(), open + 1);
        QVERIFY(installer.installed.isEmpty());
        QVERIFY(!relaunched);
        QCOMPARE(_descriptorRequests, requests);
        if (updater)
            QCOMPARE(updater->state(), Updater::State::Idle);
        QCOMPARE(filesIn(_dir.filePath("updates")), QStringList());
    }

    // The progress dialog opens with the download, moves with every piece that arrives and
    // closes when the last one is in, before the install dialog.
    void theProgressDialogFollowsTheDownload()
    {
        // 65539 bytes in pieces of 16384 make five pieces, the last of them the 3 bytes of "end".
        const QByteArray package = QByteArray(64 * 1024, 'p') + "end";
        PacedPackageServer paced(_tls, package, 16 * 1024);
        const auto run = startRun(paced, package);
        QVERIFY(run);
        Updater& updater = *run->updater;
        RecordingAlertPresenter& alerts = run->alerts;
        pace(updater, paced);
        checkAndDownload(updater, alerts);

        QCOMPARE(alerts.titles().last(), Updater::TITLE_DOWNLOADING);
        const qsizetype index = progressAlert(alerts);
        QCOMPARE(index, 1);
        QCOMPARE(alerts.alerts()[index].request.buttons, QStringList{Updater::CANCEL});
        QTRY_COMPARE_WITH_TIMEOUT(alerts.titles().last(), Updater::TITLE_READY, 15000);

        const RecordingAlertPresenter::Shown& progress = alerts.alerts()[index];
        QVERIFY(!progress.open);
        QVERIFY(progress.answer.isEmpty()); // closed by the download, not by a button
        const auto& steps = progress.steps;
        // One step at 0 when the dialog opens, then at least one for each of the five pieces,
        // since a piece is sent only after the one before was counted. There can be more, because
        // a piece may arrive in several reads.
        QVERIFY2(steps.size() >= 1 + 5, qPrintable(QString::number(steps.size())));
        QCOMPARE(steps.first().done, qint64(0));
        for (qsizetype i = 1; i < steps.size(); ++i) {
            QVERIFY(steps[i].done > steps[i - 1].done);
            QCOMPARE(steps[i].total, package.size());
        }
        QCOMPARE(steps.last().done, package.size());
        // 65539 / 1024 is 64.003, so both the amount received and the total read 64.0 kB.
        QVERIFY2(steps.last().text.contains("Version 2.0.0: 64.0 kB of 64.0 kB received"),
                 qPrintable(steps.last().text));
        QCOMPARE(alerts.openCount(), 1);
    }

    // "Cancel", or the updater's own cancel (the tray service's dispose), stops the download
    // at once: the dialog and the connection go, the partial file goes, no error follows;
    // after "Cancel" the next check offers the update again.
    void stoppingTheDownloadLeavesNothing_data()
    {
        QTest::addColumn<bool>("byButton");
        QTest::newRow("the dialog's Cancel") << true;
        QTest::newRow("the updater cancelled") << false;
    }
    void stoppingTheDownloadLeavesNothing()
    {
        QFETCH(bool, byButton);
        const QByteArray package(64 * 1024, 'c');
        // Without pace() the server stops after the first 16384 bytes, so the download is sure to
        // be halfway when the test stops it, however fast the machine is.
        PacedPackageServer paced(_tls, package, 16 * 1024);
        const auto run = startRun(paced, package);
        QVERIFY(run);
        Updater& updater = *run->updater;
        RecordingAlertPresenter& alerts = run->alerts;
        QSignalSpy progressed(&updater, &Updater::downloadProgress);
        checkAndDownload(updater, alerts);
        QTRY_VERIFY_WITH_TIMEOUT(!progressed.isEmpty(), 15000);
        const QString folder = _dir.filePath("updates");
        QCOMPARE(filesIn(folder), QStringList{"tessavo-update-2.0.0.deb.part"});

        if (byButton)
            QVERIFY(alerts.answer(1, Updater::CANCEL));
        else
            updater.cancel();
        // Checked without waiting: the state, the dialog and the partial file must be settled by
        // the time the answer or cancel() returns.
        QCOMPARE(updater.state(), Updater::State::Idle);
        QCOMPARE(alerts.openCount(), 0);
        QCOMPARE(filesIn(folder), QStringList());
        // The server hears of the closed connection through the event loop, so this one has to
        // wait. The wait also leaves time for an unwanted error dialog, which the list of titles
        // below would reveal.
        QTRY_VERIFY_WITH_TIMEOUT(paced.clientGone(), 15000);
        QCOMPARE(alerts.titles(),
                 (QStringList{Updater::TITLE_AVAILABLE, Updater::TITLE_DOWNLOADING}));
        if (!byButton)
            return;
        // The paced server has already answered its one request and stays silent now. That is
        // enough here, as the progress dialog opens before any data arrives.
        checkAndDownload(updater, alerts);
        QCOMPARE(alerts.titles().last(), Updater::TITLE_DOWNLOADING);
        QVERIFY(run->installer.installed.isEmpty());
    }

    void serverThatStopsMidDownloadLeavesNothing()
    {
        // Says 4096 bytes, sends 1000, hangs up.
        const QByteArray package(4096, 'x');
        PacedPackageServer cutting(_tls, package, 1000);
        const auto run = startRun(cutting, package);
        QVERIFY(run);
        Updater& updater = *run->updater;
        RecordingAlertPresenter& alerts = run->alerts;
        // Hangs up at the first progress report, when some bytes are known to have arrived, so
        // this is a broken download and not a failed connection.
        connect(&updater, &Updater::downloadProgress, this, [&cutting] { cutting.hangUp(); });
        checkAndDownload(updater, alerts);
        QTRY_COMPARE_WITH_TIMEOUT(alerts.titles().last(), Updater::TITLE_FAILED, 15000);
        const QString text = alerts.alerts().last().request.text;
        QVERIFY2(text.contains("update package"), qPrintable(text));
        QCOMPARE(alerts.titles(), (QStringList{Updater::TITLE_AVAILABLE, Updater::TITLE_DOWNLOADING,
                                               Updater::TITLE_FAILED}));
        QVERIFY(!alerts.alerts()[progressAlert(alerts)].open);
        QVERIFY(run->installer.installed.isEmpty());
        QCOMPARE(filesIn(_dir.filePath("updates")), QStringList());
    }

    // The updates folder on a small disk of its own that is full before the download or
    // fills during it: the error dialog, nothing left of the package, nothing installed; once
    // there is room again the next check downloads it.
    void aFullDiskEndsInTheErrorDialog_data()
    {
        QTest::addColumn<bool>("fullBefore");
        QTest::newRow("full before the download") << true;
        QTest::newRow("fills during the download") << false;
    }
    void aFullDiskEndsInTheErrorDialog()
    {
        QFETCH(bool, fullBefore);
        // The small disk needs a mount of the test's own. Without one the rows are skipped, since
        // filling a shared disk would disturb the whole machine.
        if (!PrivateTmpfs::problem().isEmpty())
            QSKIP(qPrintable("no tmpfs of this test's own (" + PrivateTmpfs::problem() +
                             "): the full-disk tests need root or user namespaces"));
        const QString folder = PrivateTmpfs::mountPoint() + "/updates";
        const QString fillerPath = PrivateTmpfs::mountPoint() + "/filler";
        auto fill = [&fillerPath] {
            QFile filler(fillerPath);
            // Unbuffered, so a full disk shows at once as a short or failed write, which ends the
            // loop below. The file stays behind and holds the space until the test removes it.
            QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray block(4096, 'f');
            while (filler.write(block) == block.size()) {
            }
        };
        const QByteArray package(128 * 1024, 'u');
        PacedPackageServer paced(_tls, package, 16 * 1024);
        const auto run = startRun(paced, package, folder);
        QVERIFY(run);
        Updater& updater = *run->updater;
        RecordingAlertPresenter& alerts = run->alerts;
        bool filled = fullBefore;
        connect(&updater, &Updater::downloadProgress, this, [&](qint64 received) {
            // Fills the disk on the first report and before the next piece is requested, so that
            // the following data is what finds no room.
            if (!filled) { // another program takes the rest of the disk
                filled = true;
                fill();
            }
            if (received == paced.sent())
                paced.sendNext();
        });
        if (fullBefore)
            fill();
        checkAndDownload(updater, alerts);
        QTRY_COMPARE_WITH_TIMEOUT(alerts.titles().last(), Updater::TITLE_FAILED, 15000);
        const QString text = alerts.alerts().last().request.text;
        // The two rows fail at different points: a disk that is already full is noticed before the
        // download begins, one that fills later when a write fails. So the first row has no
        // progress dialog and the second has one, as checked below.
        QVERIFY2(text.contains(fullBefore ? "Not enough disk space" : "Cannot write the update"),
                 qPrintable(text));
        QVERIFY2(text.contains("space"), qPrintable(text));
        QCOMPARE(alerts.openCount(), 1); // the progress dialog, if any, closed
        QCOMPARE(progressAlert(alerts) >= 0, !fullBefore);
        QCOMPARE(filesIn(folder), QStringList());
        QVERIFY(run->installer.installed.isEmpty());
        QCOMPARE(updater.state(), Updater::State::Idle);

        QVERIFY(QFile::remove(fillerPath));
        QVERIFY(alerts.answer(alerts.alerts().size() - 1, Updater::OK));
        // The first handler is still connected to this updater, and a true flag keeps it from
        // filling the disk again.
        filled = true;
        // A new server, because the first may already have used up its one answer. offerFrom then
        // points the descriptor to the new port.
        PacedPackageServer again(_tls, package, 16 * 1024);
        QVERIFY(again.port() != 0);
        offerFrom(again, package);
        pace(updater, again);
        checkAndDownload(updater, alerts);
        QTRY_COMPARE_WITH_TIMEOUT(alerts.titles().last(), Updater::TITLE_READY, 15000);
        // The finished package has lost the .part ending that it carries while it is being
        // downloaded. "Later" then removes it, so nothing is kept for another time.
        QCOMPARE(filesIn(folder), QStringList{"tessavo-update-2.0.0.deb"});
        QVERIFY(alerts.answer(alerts.alerts().size() - 1, Updater::LATER));
        QCOMPARE(filesIn(folder), QStringList());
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
        RecordingAlertPresenter alerts;
        bool relaunched = false;
        Updater updater(clock, settings(&relaunched), through(alerts), installer);
        QSignalSpy reports(&updater, &IUpdater::statusReport);
        updater.initialize();
        clock.advance(0);
        updater.checkNow(true);
        // Waits for the report because no dialog will come, although the check is a manual one.
        QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 1, 15000);
        QCOMPARE(reports[0][0].toBool(), false);
        QCOMPARE(alerts.alerts().size(), 0);
    }

    void checksEveryDayAndAnUnreachableHostIsQuietUnlessManual()
    {
        _package = "bytes";
        // Older than the current 1.5.0, so the daily check ends in a status report and leaves the
        // shared alerts empty for the second half of the test.
        _descriptor = descriptorFor(_package, "1.0.0").toXml();
        FakeClock clock;
        RecordingInstaller installer;
        RecordingAlertPresenter alerts;
        bool relaunched = false;
        Updater::Settings s = settings(&relaunched);
        Updater updater(clock, s, through(alerts), installer);
        QSignalSpy reports(&updater, &IUpdater::statusReport);
        updater.initialize();
        clock.advance(0);
        const int before = _descriptorRequests;
        // Stops one millisecond short of the interval, where no request may have been made; the
        // next millisecond has to bring exactly one.
        clock.advance(Updater::CHECK_INTERVAL_MS - 1);
        QCOMPARE(_descriptorRequests, before);
        clock.advance(1);
        QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 1, 15000);
        QCOMPARE(_descriptorRequests, before + 1);

        s.descriptorUrl.setPort(1); // nothing listens there
        Updater unreachable(clock, s, through(alerts), installer);
        unreachable.initialize();
        clock.advance(0);
        // The same failure is tried twice: the automatic check returns to Idle without a dialog,
        // the manual one shows the error. The empty list in between proves that the single alert
        // belongs to the manual check.
        unreachable.checkNow(false);
        QTRY_COMPARE_WITH_TIMEOUT(unreachable.state(), Updater::State::Idle, 15000);
        QVERIFY(alerts.alerts().isEmpty());
        unreachable.checkNow(true);
        QTRY_COMPARE_WITH_TIMEOUT(alerts.alerts().size(), 1, 15000);
        QCOMPARE(alerts.titles(), QStringList{Updater::TITLE_FAILED});
        const QString text = alerts.alerts()[0].request.text;
        QVERIFY2(text.contains("Cannot fetch the update descriptor"), qPrintable(text));
    }
    void initializationErrors_data()
    {
        QTest::addColumn<QString>("installProblem");
        QTest::addColumn<QString>("keyText");
        QTest::addColumn<QString>("error");
        // The problem text comes in through the settings and has to appear again in the error. An
        // empty text means that installing is possible, so the second row gets as far as reading
        // the key file.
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
            // Overwrites the good key that settings() has just written to the same path.
            QFile file(s.extraKeyFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(keyText.toUtf8());
        }
        RecordingAlertPresenter alerts;
        Updater updater(clock, s, through(alerts), installer);
        QSignalSpy errors(&updater, &IUpdater::generalError);
        QSignalSpy initialized(&updater, &IUpdater::initialized);
        updater.initialize();
        QCOMPARE(errors.size(), 0); // never from inside the call
        clock.advance(0);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0][0].toString().contains(error), qPrintable(errors[0][0].toString()));
        QCOMPARE(initialized.size(), 0);
        // After a failed initialization no timer is left running, so no daily check is waiting
        // either.
        QCOMPARE(clock.activeTimerCount(), 0);
    }
};

int main(int argc, char** argv)
{
    // 256 KB is twice the 128 KB package of the full-disk test: enough for the download when the
    // disk is empty, and small enough to fill quickly.
    return PrivateTmpfs::exec<TestUpdater>(argc, argv, "size=256k,mode=0700");
}

#include "tst_updater.moc"
