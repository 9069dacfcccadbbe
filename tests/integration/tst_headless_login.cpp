// The headless receiver ends with exit code 1 when its login cannot complete, whatever the
// reason, so a supervisor can restart it; it never waits silently for ever. A setting it
// cannot use ends it with 2 before it starts.
#include "tests/support/BuiltProgram.h"

#include <QFile>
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

class TestHeadlessLogin : public QObject
{
    Q_OBJECT
private slots:
    // A web API that takes no connection: the sign-in fails at once. One that would take the
    // password in the clear across the network: refused before the program starts.
    void endsWhenTheWebApiCannotBeUsed_data()
    {
        QTest::addColumn<QString>("apiBase");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("said");
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        QTest::newRow("cannot be reached") << QStringLiteral("http://127.0.0.1:%1/api").arg(port)
                                           << 1 << QByteArray("login: failed");
        QTest::newRow("plain http elsewhere")
            << QStringLiteral("http://192.0.2.1/api") << 2
            << QByteArray("apiBase must be https unless it is on this machine");
    }

    void endsWhenTheWebApiCannotBeUsed()
    {
        QFETCH(QString, apiBase);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, said);
        const QString program = builtProgram("tessavo-receiver");
        QVERIFY2(!program.isEmpty(), "the tessavo-receiver program was not found");
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString config = folder.filePath("receiver.ini");
        QVERIFY(writeFile(config, QStringLiteral("apiBase=%1\n").arg(apiBase).toUtf8()));
        const QString password = folder.filePath("password");
        QVERIFY(writeFile(password, "secret\n"));

        QProcess receiver;
        receiver.setProcessChannelMode(QProcess::MergedChannels);
        receiver.start(program,
                       {"--headless", "--config", config, "--profile", folder.filePath("profile"),
                        "--user", "newsroom", "--password-file", password});
        QVERIFY2(receiver.waitForStarted(), qPrintable(receiver.errorString()));
        const bool ended = receiver.waitForFinished(20000);
        const QByteArray output = receiver.readAll();
        if (!ended) {
            receiver.kill();
            receiver.waitForFinished();
        }
        QVERIFY2(ended, output.constData());
        QCOMPARE(receiver.exitStatus(), QProcess::NormalExit);
        QCOMPARE(receiver.exitCode(), exitCode);
        QVERIFY2(output.contains(said), output.constData());
    }
};

QTEST_GUILESS_MAIN(TestHeadlessLogin)
#include "tst_headless_login.moc"
