/*
 * Lays out a small install tree in a temporary folder and checks which folder
 * Bootstrap::themeFolderOf() returns for its usr/bin. KitAtlas0.xml is the one file placed, so its
 * presence decides the answer.
 */
#include "receiver/views/Bootstrap.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Where a program finds its theme: beside it in a build, in its share folder when installed.
class TestThemeFolder : public QObject
{
    Q_OBJECT

private:
    // Makes the parent folders first, since opening a file for writing does not create them. The
    // file stays empty and is closed by the destructor; false means it could not be opened.
    static bool touch(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        return file.open(QIODevice::WriteOnly);
    }

private slots:
    void found_data()
    {
        QTest::addColumn<bool>("beside");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("build tree") << true << false << u"usr/bin"_qs;
        QTest::newRow("installed") << false << true << u"usr/share/tessavo/theme"_qs;
        QTest::newRow("both: the copy beside wins") << true << true << u"usr/bin"_qs;
        // Loading then names the missing file beside the program.
        QTest::newRow("neither") << false << false << u"usr/bin"_qs;
    }

    void found()
    {
        QFETCH(bool, beside);
        QFETCH(bool, installed);
        QFETCH(QString, expected);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QDir dir(root.path());
        // Made in each case, so the "neither" row has a program folder without a theme, not a
        // missing folder.
        QVERIFY(dir.mkpath(u"usr/bin"_qs));
        if (beside)
            QVERIFY(touch(dir.filePath(u"usr/bin/KitAtlas0.xml"_qs)));
        if (installed)
            QVERIFY(touch(dir.filePath(u"usr/share/tessavo/theme/KitAtlas0.xml"_qs)));
        QCOMPARE(Bootstrap::themeFolderOf(dir.filePath(u"usr/bin"_qs)), dir.filePath(expected));
    }
};

QTEST_GUILESS_MAIN(TestThemeFolder)
#include "tst_themefolder.moc"
