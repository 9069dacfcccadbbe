// One tessavo-remote per profile, with real processes: a second start on the same profile
// asks the first to come forward and ends with 0; another profile runs alongside. The web API
// they sign in to takes their requests and never answers, so the copies keep running.
#include "tests/support/BuiltProgram.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

namespace {
constexpr int WAIT_MS = 20000;
const QString PROGRAM = QStringLiteral("tessavo-remote");
} // namespace

class TestRemoteSingleInstance : public QObject
{
    Q_OBJECT

private:
    // Short: the socket's path must fit a local socket address.
    QTemporaryDir _folder{QDir::tempPath() + "/rsi-XXXXXX"};
    QTcpServer _webApi;
    QList<QTcpSocket*> _held; // requests that are never answered
    std::vector<std::unique_ptr<QProcess>> _copies;

    QProcess* start(const QString& profile)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString& name : environment.keys()) {
            if (name.startsWith("TESSAVO_"))
                environment.remove(name);
        }
        // The lock, the socket and the settings of this test alone.
        environment.insert("XDG_RUNTIME_DIR", _folder.filePath("runtime"));
        environment.insert("XDG_CONFIG_HOME", _folder.filePath("config"));
        environment.insert("XDG_DATA_HOME", _folder.filePath("data"));
        process->setProcessEnvironment(environment);
        process->start(builtProgram(PROGRAM),
                       {"--headless", "--profile", _folder.filePath(profile), "--apiBase",
                        QString("http://127.0.0.1:%1").arg(_webApi.serverPort()), "--user", "desk",
                        "--password-file", _folder.filePath("password")});
        _copies.push_back(std::move(process));
        return _copies.back().get();
    }

    // The copy has claimed its profile once it asks the web API to sign in.
    bool signsIn(int requests) const
    {
        return QTest::qWaitFor([&] { return _held.size() >= requests; }, WAIT_MS);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(!builtProgram(PROGRAM).isEmpty());
        QVERIFY(QDir().mkpath(_folder.filePath("runtime")));
        QVERIFY(QFile::setPermissions(_folder.filePath("runtime"), QFileDevice::ReadOwner |
                                                                       QFileDevice::WriteOwner |
                                                                       QFileDevice::ExeOwner));
        QFile password(_folder.filePath("password"));
        QVERIFY(password.open(QIODevice::WriteOnly));
        QVERIFY(password.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        password.write("secret\n");
        password.close();
        connect(&_webApi, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = _webApi.nextPendingConnection())
                _held << socket;
        });
        QVERIFY(_webApi.listen(QHostAddress::LocalHost));
    }

    void cleanup()
    {
        for (auto& copy : _copies) {
            copy->kill();
            copy->waitForFinished();
        }
        _copies.clear();
        qDeleteAll(_held);
        _held.clear();
    }

    void secondStartOnOneProfileBringsTheFirstForwardAndEnds()
    {
        QProcess* first = start("profile");
        QVERIFY2(signsIn(1), first->readAllStandardError().constData());

        QProcess* second = start("profile");
        QVERIFY(second->waitForFinished(WAIT_MS));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QVERIFY(second->readAllStandardOutput().contains("already running on the profile"));
        QCOMPARE(_held.size(), 1); // the second never signed in

        QVERIFY(QTest::qWaitFor(
            [&] {
                first->waitForReadyRead(100);
                return first->peek(first->bytesAvailable())
                    .contains("shell: started again on this profile");
            },
            WAIT_MS));
        QCOMPARE(first->state(), QProcess::Running);
    }

    void anotherProfileRunsAlongside()
    {
        QProcess* first = start("profile");
        QVERIFY(signsIn(1));
        QProcess* other = start("other profile");
        QVERIFY2(signsIn(2), other->readAllStandardError().constData());
        QCOMPARE(first->state(), QProcess::Running);
        QCOMPARE(other->state(), QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(TestRemoteSingleInstance)
#include "tst_remote_single_instance.moc"
