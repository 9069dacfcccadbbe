// The installer step with stand-in commands: success, a failing installer's own words, and
// one that cannot start. The package file always comes last.
#include "platform/app/PackageInstaller.h"

#include <QTest>

// Runs the installer step once per table row and checks what its callback reports. A row holds the
// command, the expected success flag and a part of the expected error text.
class TestPackageInstaller : public QObject
{
    Q_OBJECT

private slots:
    void outcomes_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("error");
        // With sh -c, the word after the script becomes $0, so the package path appended to the
        // command arrives as $1.
        QTest::newRow("installed")
            << QStringList{"sh", "-c", "test \"$1\" = /tmp/u.deb", "sh"} << true << "";
        QTest::newRow("installer fails")
            << QStringList{"sh", "-c", "echo dependency problems >&2; exit 100", "sh"} << false
            << "ended with status 100: dependency problems";
        QTest::newRow("installer missing")
            << QStringList{"/nonexistent/apt-get"} << false << "cannot start the package installer";
        QTest::newRow("no installer") << QStringList{} << false << "no package installer";
    }
    void outcomes()
    {
        QFETCH(QStringList, command);
        QFETCH(bool, ok);
        QFETCH(QString, error);
        PackageInstaller installer(command);
        int calls = 0;
        // Starts as the opposite of the expected value, so only the callback can make the
        // comparison pass.
        bool gotOk = !ok;
        QString gotError;
        installer.install("/tmp/u.deb", this, [&](bool success, const QString& text) {
            ++calls;
            gotOk = success;
            gotError = text;
        });
        // Runs the event loop until the callback has come, which may be after install() returns.
        QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 10000);
        QCOMPARE(gotOk, ok);
        QVERIFY2(gotError.contains(error), qPrintable(gotError));
    }
};

QTEST_MAIN(TestPackageInstaller)
#include "tst_packageinstaller.moc"
