// The headless receiver ends with exit code 1 when its login cannot complete, whatever the
// reason, so a supervisor can restart it; it never waits silently for ever.
#include "tests/support/ReceiverProgram.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Opening with WriteOnly empties a file that is already there. The result is true only when
// write() takes the whole text, so a short write counts as a failure.
bool writeFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The permissions are narrowed while the file is still empty, before the password text goes
    // in.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return file.write(text) == text.size();
}

} // namespace

// The one test runs the real receiver as a child process against an address where nothing answers,
// and judges it by its exit code and its output.
class TestHeadlessLogin : public QObject
{
    Q_OBJECT
private slots:
    // A web API that takes no connection: the sign-in fails at once.
    void exitsWhenTheWebApiCannotBeReached()
    {
        const QString program = receiverProgram();
        QVERIFY2(!program.isEmpty(), "the tessavo-receiver program was not found");
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        // Listening for a moment makes the system pick a free port. Once the server is closed, a
        // connection to that number is refused.
        const quint16 port = closed.serverPort();
        closed.close();
        const QString config = folder.filePath("receiver.ini");
        QVERIFY(writeFile(config,
                          QStringLiteral("apiBase=http://127.0.0.1:%1/api\n").arg(port).toUtf8()));
        const QString password = folder.filePath("password");
        QVERIFY(writeFile(password, "secret\n"));

        QProcess receiver;
        // With the channels merged, one readAll() finds the login message whichever stream it was
        // written to.
        receiver.setProcessChannelMode(QProcess::MergedChannels);
        receiver.start(program,
                       {"--headless", "--config", config, "--profile", folder.filePath("profile"),
                        "--user", "newsroom", "--password-file", password});
        QVERIFY2(receiver.waitForStarted(), qPrintable(receiver.errorString()));
        // The result is kept rather than checked at once, so that a receiver still running after
        // 20 seconds is killed before the test fails with its output.
        const bool ended = receiver.waitForFinished(20000);
        const QByteArray said = receiver.readAll();
        if (!ended) {
            receiver.kill();
            receiver.waitForFinished();
        }
        QVERIFY2(ended, said.constData());
        QCOMPARE(receiver.exitStatus(), QProcess::NormalExit);
        QCOMPARE(receiver.exitCode(), 1);
        QVERIFY2(said.contains("login: failed"), said.constData());
    }
};

QTEST_GUILESS_MAIN(TestHeadlessLogin)
#include "tst_headless_login.moc"
