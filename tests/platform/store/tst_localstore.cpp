/*
 * Checks a key/value store kept in a file, by writing through one instance and reading through a
 * later one where it matters that the data came from disk. Each test gets a temporary profile
 * folder from init. The cases run from typed round trips and refused values to a writer that dies
 * in mid-write and files the store cannot use. Content that cannot be parsed is kept aside under a
 * .corrupt name, while a path that cannot be opened stays where it is.
 */
#include "platform/store/LocalStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

class TestLocalStore : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each test function and each data row. emplace destroys the previous
    // QTemporaryDir, which removes its folder, so no row finds files of another.
    void init() { QVERIFY(_profile.emplace().isValid()); }

    void typedValuesSurviveAReopen_data()
    {
        // Two columns, because a value may come back as another type than it went in: int 45
        // returns as qint64 45, float 0.25f as double 0.25.
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("readBack");
        const QDateTime date(QDate(2000, 2, 1), QTime(3, 4, 5, 678));
        QTest::newRow("true") << QVariant(true) << QVariant(true);
        QTest::newRow("false") << QVariant(false) << QVariant(false);
        QTest::newRow("int as whole number") << QVariant(45) << QVariant(qint64(45));
        QTest::newRow("negative whole number") << QVariant(qint64(-7)) << QVariant(qint64(-7));
        // 9007199254740993 is 2^53 + 1, which a double cannot hold. Read through a double it would
        // come back as 9007199254740992.
        QTest::newRow("whole number beyond 2^53")
            << QVariant(qint64(9007199254740993)) << QVariant(qint64(9007199254740993));
        QTest::newRow("number") << QVariant(0.5) << QVariant(0.5);
        QTest::newRow("whole-valued number stays a number") << QVariant(15.0) << QVariant(15.0);
        QTest::newRow("float as number") << QVariant(0.25f) << QVariant(0.25);
        // JSON has no literal for infinity, so a plain JSON number cannot carry this value.
        QTest::newRow("infinity") << QVariant(qInf()) << QVariant(qInf());
        QTest::newRow("text") << QVariant(u"Mic \"1\" ü"_s) << QVariant(u"Mic \"1\" ü"_s);
        QTest::newRow("empty text") << QVariant(u""_s) << QVariant(u""_s);
        QTest::newRow("date") << QVariant(date) << QVariant(date);
        QTest::newRow("invalid date") << QVariant(QDateTime()) << QVariant(QDateTime());
        // 8640000000000000 ms is 100,000,000 days of 86,400,000 ms, counted either way from 1970.
        // Both ends are still in range; otherTypesAreRefused tries one millisecond more.
        for (const qint64 edge : {-8640000000000000, 8640000000000000}) {
            const QDateTime far = QDateTime::fromMSecsSinceEpoch(edge, Qt::UTC);
            QTest::addRow("date %lld", edge) << QVariant(far) << QVariant(far);
        }
        // The explicit length keeps the bytes from the embedded zero on. Without it the array
        // would end after four bytes.
        QTest::newRow("bytes") << QVariant(QByteArray("\x09\x05\x01\x06\x00\xff", 6))
                               << QVariant(QByteArray("\x09\x05\x01\x06\x00\xff", 6));
    }

    void typedValuesSurviveAReopen()
    {
        QFETCH(QVariant, stored);
        QFETCH(QVariant, readBack);
        {
            LocalStore store(_profile->path(), u"TessavoReceiver"_s);
            QVERIFY(store.setValue(u"key"_s, stored));
            QCOMPARE(store.value(u"key"_s), readBack);
        }
        const LocalStore reopened(_profile->path(), u"TessavoReceiver"_s);
        // QVariant compares numbers of different types by value, so int 45 equals qint64 45. Only
        // the metatype shows that the type survived too.
        QCOMPARE(reopened.value(u"key"_s).metaType(), readBack.metaType());
        QCOMPARE(reopened.value(u"key"_s), readBack);
    }

    void otherTypesAreRefused()
    {
        LocalStore store(_profile->path(), u"s"_s);
        QVERIFY(store.setValue(u"key"_s, 1));
        QVERIFY(!store.setValue(u"key"_s, QVariant(QStringList{u"a"_s})));
        QVERIFY(!store.setValue(u"key"_s, QVariant()));
        // Beyond what the file may hold: refused, not written as damage.
        QVERIFY(
            !store.setValue(u"key"_s, QDateTime::fromMSecsSinceEpoch(8640000000000001, Qt::UTC)));
        // A refused write leaves the earlier value in place: the 1 stored first is still there
        // after three refusals.
        QCOMPARE(store.value(u"key"_s), QVariant(qint64(1)));
    }

    void removeAndClearReachTheDisk()
    {
        {
            LocalStore store(_profile->path(), u"s"_s);
            store.setValue(u"a"_s, 1);
            store.setValue(u"b"_s, 2);
            store.setValue(u"c"_s, 3);
            QVERIFY(store.remove(u"a"_s));
        }
        {
            LocalStore store(_profile->path(), u"s"_s);
            QCOMPARE(store.keys(), (QStringList{u"b"_s, u"c"_s}));
            QVERIFY(store.clear());
        }
        QCOMPARE(LocalStore(_profile->path(), u"s"_s).keys(), QStringList());
    }

    // Both stores are open at once and use the same key, so in a shared file the later 1 would
    // replace the 5.
    void storesOfOneProfileAreSeparateFiles()
    {
        LocalStore a(_profile->path(), u"TessavoReceiver"_s);
        LocalStore b(_profile->path(), u"rodevazuver"_s);
        a.setValue(u"version"_s, 5);
        b.setValue(u"version"_s, 1);
        QCOMPARE(LocalStore(_profile->path(), u"TessavoReceiver"_s).value(u"version"_s),
                 QVariant(qint64(5)));
        QVERIFY(a.filePath() != b.filePath());
    }

    void aNameCannotLeaveTheProfile()
    {
        // The name holds separators and parent steps. Put into a path as it is, it would lead out
        // of the profile folder, so the test compares the file's parent folder with the profile.
        LocalStore store(_profile->path(), u"../escape/.."_s);
        QVERIFY(store.setValue(u"k"_s, true));
        QCOMPARE(QFileInfo(store.filePath()).absolutePath(), QDir(_profile->path()).absolutePath());
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, LocalStore(_profile->path(), QString()));
    }

    // The writer dies after writing the new content and before the rename.
    void aCrashBeforeTheRenameLeavesTheOldValue()
    {
        {
            LocalStore store(_profile->path(), u"s"_s);
            QVERIFY(store.setValue(u"key"_s, u"old"_s));
        }
        // The child is a copy of the process that can die in the middle of a write without ending
        // the test run. The parent learns the outcome from the exit status and the file.
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            LocalStore store(_profile->path(), u"s"_s);
            // _exit runs no destructors, so nothing tidies up the unfinished write, and the
            // child's copy of the QTemporaryDir does not delete the folder the parent still needs.
            // Status 0 means the hook was reached.
            store.setBeforeCommit([] { _exit(0); });
            store.setValue(u"key"_s, u"new"_s);
            _exit(1); // the hook did not run
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);

        LocalStore reopened(_profile->path(), u"s"_s);
        QCOMPARE(reopened.value(u"key"_s), QVariant(u"old"_s));
        // The next write still works beside whatever the dead writer left.
        QVERIFY(reopened.setValue(u"key"_s, u"newer"_s));
        QCOMPARE(LocalStore(_profile->path(), u"s"_s).value(u"key"_s), QVariant(u"newer"_s));
    }

    void anUnreadableFileOpensEmptyAndIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("truncated") << QByteArray(R"({"tessavoStore":1,"values":{"k":{"type":)");
        // Three control bytes and the nine of " not json" make 12. The length is given because the
        // text begins with a zero byte.
        QTest::newRow("garbage") << QByteArray("\x00\x01\x02 not json", 12);
        QTest::newRow("unknown version") << QByteArray(R"({"tessavoStore":99,"values":{}})");
        QTest::newRow("bad value")
            << QByteArray(R"({"tessavoStore":1,"values":{"k":{"type":"int","value":"x"}}})");
        QTest::newRow("unknown type")
            << QByteArray(R"({"tessavoStore":1,"values":{"k":{"type":"list","value":[]}}})");
        // Dates that no whole number of milliseconds in range holds are damage, not converted.
        for (const char* date : {"1e300", "-1e300", "8640000000000001", "1.5"}) {
            QTest::addRow("date %s", date)
                << QByteArray(R"({"tessavoStore":1,"values":{"k":{"type":"date","value":)") + date +
                       "}}}";
        }
    }

    void anUnreadableFileOpensEmptyAndIsKeptAside()
    {
        QFETCH(QByteArray, content);
        const QString path = LocalStore::filePath(_profile->path(), u"s"_s);
        writeFile(path, content);

        // Has to stand before the constructor that logs. An expected message that never comes
        // fails the test, so this also asserts the warning.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"opened empty"_s));
        LocalStore store(_profile->path(), u"s"_s);
        QCOMPARE(store.keys(), QStringList());
        QCOMPARE(readFile(path + u".corrupt"_s), content);

        // Writing afterwards does not touch the kept copy; a second bad file gets its own.
        QVERIFY(store.setValue(u"k"_s, true));
        QCOMPARE(readFile(path + u".corrupt"_s), content);
        writeFile(path, "junk");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"opened empty"_s));
        LocalStore again(_profile->path(), u"s"_s);
        QCOMPARE(readFile(path + u".corrupt-2"_s), QByteArray("junk"));
        QCOMPARE(readFile(path + u".corrupt"_s), content);
    }

    // Not damage: the store opens empty, says why, and never writes over the file.
    void aFileThatCannotBeOpenedIsLeftInPlace()
    {
        const QString path = LocalStore::filePath(_profile->path(), u"s"_s);
        // A directory at the store's own path exists but cannot be opened as a file, even when the
        // tests run as root, whom file permissions would not stop.
        QVERIFY(QDir().mkpath(path));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(u"opened empty.*cannot be read"_s));
        LocalStore store(_profile->path(), u"s"_s);
        QCOMPARE(store.fileState(), LocalStore::FileState::Unreadable);
        // The write reports failure because nothing reached the disk, yet this instance keeps the
        // value in memory and goes on returning it.
        QVERIFY(!store.setValue(u"k"_s, true));
        QCOMPARE(store.value(u"k"_s), QVariant(true));
        QVERIFY(QFileInfo(path).isDir());
        QVERIFY(!QFile::exists(path + u".corrupt"_s));
    }

private:
    static void writeFile(const QString& path, const QByteArray& content)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // The marker tells a file that is not there from an empty one; the "empty" row expects a kept
    // copy with no bytes in it.
    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return "<missing>";
        return file.readAll();
    }

    // Empty until the first init. The tests dereference it unchecked, which holds because Qt Test
    // skips a test function whose init failed.
    std::optional<QTemporaryDir> _profile;
};

QTEST_GUILESS_MAIN(TestLocalStore)
#include "tst_localstore.moc"
