// Recording file names: whatever a user is called, the name is one safe file name.
#include "receiver/services/RecordingFileName.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Covers the two steps that lead to a recording's path: make() builds a name from the start time
// and the user, and unusedPath() then avoids files already in the folder.
class TestRecordingFileName : public QObject
{
    Q_OBJECT

private slots:
    void namesAreSafe_data()
    {
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("expected");
        // Every expected name starts with the time that namesAreSafe() passes in, with hyphens in
        // place of the colons of 14:05:09.
        const QString at = QStringLiteral("2026-03-01 14-05-09 ");
        QTest::newRow("plain") << QStringLiteral("Jane Doe") << QStringLiteral("7")
                               << at + QStringLiteral("Jane Doe.flac");
        QTest::newRow("separators and reserved")
            << QStringLiteral("a/b\\c:d*e?f\"g<h>i|j") << QStringLiteral("7")
            << at + QStringLiteral("a_b_c_d_e_f_g_h_i_j.flac");
        // The two slashes give one underscore, not two, and the spaces around them stay.
        QTest::newRow("runs become one") << QStringLiteral("News // Desk") << QStringLiteral("7")
                                         << at + QStringLiteral("News _ Desk.flac");
        // The newline inside the name becomes an underscore, but the tab and the delete character
        // at the end leave nothing behind.
        QTest::newRow("control characters")
            << QStringLiteral("Jane\nDoe\t\x7f") << QStringLiteral("7")
            << at + QStringLiteral("Jane_Doe.flac");
        // Nothing but dots and a slash is left to use here, so the name falls back to the user's
        // id, 7.
        QTest::newRow("no hidden file, no parent folder")
            << QStringLiteral("../..") << QStringLiteral("7") << at + QStringLiteral("7.flac");
        QTest::newRow("only unusable characters: the id")
            << QStringLiteral("/:*?<>|") << QStringLiteral("user-42")
            << at + QStringLiteral("user-42.flac");
        // The id is cleaned like the name. When both come out empty, the fixed word "reporter"
        // keeps the file from having no name at all.
        QTest::newRow("nothing usable at all") << QStringLiteral("\\\\") << QStringLiteral("::")
                                               << at + QStringLiteral("reporter.flac");
        QTest::newRow("not latin") << QStringLiteral("Åsa Øberg 王") << QStringLiteral("7")
                                   << at + QStringLiteral("Åsa Øberg 王.flac");
        // The limit counts the user's part alone; the time before it and the extension after it
        // are added on top.
        QTest::newRow("long names are cut")
            << QString(200, u'x') << QStringLiteral("7")
            << at + QString(RecordingFileName::MAX_NAME_LENGTH, u'x') + QStringLiteral(".flac");
    }

    void namesAreSafe()
    {
        QFETCH(QString, userName);
        QFETCH(QString, userId);
        QFETCH(QString, expected);
        const QDateTime start(QDate(2026, 3, 1), QTime(14, 5, 9));
        const QString name =
            RecordingFileName::make(start, userName, userId, QStringLiteral("flac"));
        QCOMPARE(name, expected);
        // It really is one file in the folder.
        QTemporaryDir dir;
        // A separator left in the name would point into a folder that does not exist, and opening
        // would fail.
        QFile file(dir.filePath(name));
        QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
        // Hidden files are not listed by this filter, so a name with a leading dot would also fail
        // here.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{name});
    }

    void aTakenNameGetsANumber()
    {
        QTemporaryDir dir;
        const QString name = QStringLiteral("2026-03-01 14-05-09 Jane.wav");
        QCOMPARE(RecordingFileName::unusedPath(dir.path(), name), dir.filePath(name));
        // The temporary QFile closes at the end of the statement and leaves an empty file, which
        // is enough to make the name taken.
        QFile(dir.filePath(name)).open(QIODevice::WriteOnly);
        QFile(dir.filePath(QStringLiteral("2026-03-01 14-05-09 Jane (2).wav")))
            .open(QIODevice::WriteOnly);
        // The number goes before the extension and counting starts at 2. With the plain name and
        // "(2)" both taken, the next free one is "(3)".
        QCOMPARE(RecordingFileName::unusedPath(dir.path(), name),
                 dir.filePath(QStringLiteral("2026-03-01 14-05-09 Jane (3).wav")));
    }
};

QTEST_GUILESS_MAIN(TestRecordingFileName)
#include "tst_recordingfilename.moc"
