/*
 * Checks that the encrypted store keeps its items across reopening and how it behaves when its
 * data file or key file is altered, cut short, missing or unreadable. Each test gets a fresh
 * temporary folder, writes through one store, lets it go out of scope, changes the files and opens
 * another store on the same folder and name. Damage leads to an empty store that works on, with
 * the bad file set aside; a file that merely cannot be opened is left alone and writes are
 * refused. Critical messages are announced to QTest before the store that logs them is built.
 */
#include "platform/store/EncryptedLocalStore.h"
#include "platform/store/StoreFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// No secret service runs for these tests: the bus address names a socket that does not
// exist, so the key goes to the key file.
class TestEncryptedLocalStore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(_busFolder.isValid());
        // Has to be set before the first store is built. Nothing creates the name "none" in the
        // folder, so connecting to the bus fails.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + _busFolder.filePath(u"none"_s).toUtf8());
    }

    // Runs before each test and each data row. emplace() destroys the previous temporary folder,
    // which deletes its files, and makes an empty one.
    void init() { QVERIFY(_profile.emplace().isValid()); }

    void itemsSurviveAReopen()
    {
        const QByteArray amf("\x09\x05\x01\x06\x07ann", 8);
        {
            EncryptedLocalStore store(folder(), u"com.tessavo.receiver"_s);
            // Confirms that the bus address took effect; otherwise the key file tests would be
            // looking at the wrong place.
            QVERIFY(!store.keyInSecretService());
            QVERIFY(store.setItem(u"strUsername"_s, "ann"));
            QVERIFY(store.setItem(u"strPassword"_s, "pässwörd"));
            QVERIFY(store.setItem(u"usernames"_s, amf));
            QVERIFY(store.setItem(u"empty"_s, QByteArray()));
            QVERIFY(store.removeItem(u"strUsername"_s));
        }
        EncryptedLocalStore store(folder(), u"com.tessavo.receiver"_s);
        // The names come back sorted, not in the order they were set.
        QCOMPARE(store.itemNames(), (QStringList{u"empty"_s, u"strPassword"_s, u"usernames"_s}));
        QCOMPARE(store.getItem(u"strPassword"_s), QByteArray("pässwörd"));
        QCOMPARE(store.getItem(u"usernames"_s), amf);
        // An item with an empty value still exists, unlike the removed one below, which gives
        // nullopt.
        QCOMPARE(store.getItem(u"empty"_s), QByteArray());
        QCOMPARE(store.getItem(u"strUsername"_s), std::nullopt);
    }

    void theKeyFileIsTheOwnersOnly()
    {
        EncryptedLocalStore store(folder(), u"app"_s);
        store.setItem(u"a"_s, "b");
        const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
        // Qt reports the User bits for whoever runs the test, next to the Owner bits, so they are
        // masked out before comparing. Group and other bits stay in and would fail the comparison.
        const auto allButUser = ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
        for (const QString& path : {EncryptedLocalStore::keyFilePath(folder(), u"app"_s),
                                    EncryptedLocalStore::filePath(folder(), u"app"_s)}) {
            QVERIFY2(QFile::exists(path), qPrintable(path));
            QCOMPARE(QFile::permissions(path) & allButUser, ownerOnly);
        }
    }

    void clearRemovesEveryItem()
    {
        {
            EncryptedLocalStore store(folder(), u"app"_s);
            store.setItem(u"a"_s, "1");
            store.setItem(u"b"_s, "2");
            QVERIFY(store.clear());
            QCOMPARE(store.itemNames(), QStringList());
        }
        // A second store reads the file again, so the clearing must have reached the disk and not
        // just the first store's memory.
        QCOMPARE(EncryptedLocalStore(folder(), u"app"_s).itemNames(), QStringList());
    }

    void noFileHoldsAnItemInTheClear()
    {
        const QByteArray secret = "correct horse battery staple";
        {
            EncryptedLocalStore store(folder(), u"app"_s);
            store.setItem(u"strPassword"_s, secret);
            store.setItem(u"passwords"_s, secret + secret);
        }
        int files = 0;
        // Hidden files are included, as the filter would otherwise pass over any whose name starts
        // with a dot.
        for (QDirIterator it(folder(), QDir::Files | QDir::Hidden); it.hasNext();) {
            QFile file(it.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray content = file.readAll();
            ++files;
            QVERIFY2(!content.contains(secret), qPrintable(file.fileName()));
            // Looks for the Base64 form as well, since a value that was only encoded would get
            // past the plain search. The item's name must not be readable either.
            QVERIFY2(!content.contains(secret.toBase64()), qPrintable(file.fileName()));
            QVERIFY2(!content.contains("strPassword"), qPrintable(file.fileName()));
        }
        // Also keeps the loop honest: with no files found, its checks would pass without testing
        // anything.
        QCOMPARE(files, 2); // the data and the key
    }

    // Every single altered byte is caught: header, nonce, cipher text and tag alike.
    void anAlteredByteGivesNoItems_data()
    {
        QTest::addColumn<int>("offset"); // from the start, or from the end when negative
        QTest::newRow("magic") << 0;
        QTest::newRow("version") << 4;
        QTest::newRow("nonce") << 10;
        QTest::newRow("cipher text") << 40;
        QTest::newRow("tag") << -1;
    }

    void anAlteredByteGivesNoItems()
    {
        QFETCH(int, offset);
        {
            EncryptedLocalStore store(folder(), u"app"_s);
            store.setItem(u"strPassword"_s, "a password of some length");
        }
        const QString path = EncryptedLocalStore::filePath(folder(), u"app"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray content = file.readAll();
        // A negative offset counts back from the end: -1 in a file of 100 bytes gives 99, the last
        // one.
        const qsizetype at = offset >= 0 ? offset : content.size() + offset;
        // Flipping one bit changes the byte whatever its value and leaves the file's length as it
        // was.
        content[at] = char(content.at(at) ^ 0x01);
        // Reading moved the position to the end; without going back, the write would append
        // instead of replace.
        QVERIFY(file.seek(0));
        file.write(content);
        file.close();

        // Must come before the store is built. The test also fails if the message never appears,
        // so this checks the logging too.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(u"opened with no items"_s));
        EncryptedLocalStore store(folder(), u"app"_s);
        QCOMPARE(store.itemNames(), QStringList());
        QVERIFY(QFile::exists(path + u".corrupt"_s));
        // The store goes on working with the same key.
        QVERIFY(store.setItem(u"a"_s, "b"));
        QCOMPARE(EncryptedLocalStore(folder(), u"app"_s).getItem(u"a"_s), QByteArray("b"));
    }

    void aTruncatedFileGivesNoItems_data()
    {
        QTest::addColumn<int>("keep");
        // An empty file counts as damaged, not as a new store: the critical message is demanded
        // for this row as well.
        QTest::newRow("nothing") << 0;
        QTest::newRow("header only") << 5;
        // By these rows the header takes 5 bytes and the nonce the next 24, 29 in all, so nothing
        // is left to decrypt.
        QTest::newRow("header and nonce") << 29;
        QTest::newRow("one byte short") << -1;
    }

    void aTruncatedFileGivesNoItems()
    {
        QFETCH(int, keep);
        {
            EncryptedLocalStore store(folder(), u"app"_s);
            store.setItem(u"k"_s, "v");
        }
        const QString path = EncryptedLocalStore::filePath(folder(), u"app"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // A negative value cuts from the end: -1 keeps all but the last byte.
        QVERIFY(file.resize(keep >= 0 ? keep : file.size() + keep));
        file.close();

        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(u"opened with no items"_s));
        QCOMPARE(EncryptedLocalStore(folder(), u"app"_s).itemNames(), QStringList());
    }

    void anotherKeyReadsNothing()
    {
        {
            EncryptedLocalStore store(folder(), u"app"_s);
            store.setItem(u"k"_s, "v");
        }
        // With its key file gone the store has to use a new key, and the data written under the
        // old one no longer opens.
        QVERIFY(QFile::remove(EncryptedLocalStore::keyFilePath(folder(), u"app"_s)));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(u"opened with no items"_s));
        QCOMPARE(EncryptedLocalStore(folder(), u"app"_s).itemNames(), QStringList());
    }

    void aDamagedKeyFileIsReplacedAndKeptAside()
    {
        const QString keyPath = EncryptedLocalStore::keyFilePath(folder(), u"app"_s);
        {
            EncryptedLocalStore store(folder(), u"app"_s);
            store.setItem(u"k"_s, "v");
        }
        QFile key(keyPath);
        QVERIFY(key.open(QIODevice::ReadWrite));
        QVERIFY(key.resize(7));
        key.close();
        // Two messages are expected: one for the key file, and one for the data, which cannot be
        // opened with the replacement key.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(u"key file .* is unreadable"_s));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(u"opened with no items"_s));
        EncryptedLocalStore store(folder(), u"app"_s);
        QCOMPARE(store.itemNames(), QStringList());
        QVERIFY(QFile::exists(keyPath + u".corrupt"_s));
        QVERIFY(store.setItem(u"k"_s, "w"));
        // Reading the new value through another store shows that the replacement key was saved,
        // not just held in memory.
        QCOMPARE(EncryptedLocalStore(folder(), u"app"_s).getItem(u"k"_s), QByteArray("w"));
    }

    // A file that cannot be opened is not damage: it stays, nothing writes over it, and once it
    // can be read again every item is there.
    void aFileThatCannotBeOpenedIsLeftInPlace_data()
    {
        QTest::addColumn<bool>("keyFile");
        QTest::addColumn<bool>("noPermission"); // else a folder in its place
        QTest::newRow("key file, folder in its place") << true << false;
        QTest::newRow("key file, no permission") << true << true;
        QTest::newRow("data file, folder in its place") << false << false;
        QTest::newRow("data file, no permission") << false << true;
    }

    void aFileThatCannotBeOpenedIsLeftInPlace()
    {
        QFETCH(bool, keyFile);
        QFETCH(bool, noPermission);
        {
            EncryptedLocalStore store(folder(), u"app"_s);
            store.setItem(u"strPassword"_s, "kept");
        }
        const QString path = keyFile ? EncryptedLocalStore::keyFilePath(folder(), u"app"_s)
                                     : EncryptedLocalStore::filePath(folder(), u"app"_s);
        const QString away = path + u".away"_s;
        if (noPermission) {
            QVERIFY(QFile::setPermissions(path, {}));
            // Some users, such as root, can read a file without permission bits. The case cannot
            // be set up for them, so the bits are restored and the row is skipped.
            if (QFile(path).open(QIODevice::ReadOnly)) {
                QFile::setPermissions(path, StoreFiles::OWNER_ONLY);
                QSKIP("this user reads files whatever their permissions");
            }
        } else {
            // Opening a folder as a file fails for every user, so this variant needs no
            // permissions. The real file waits under another name.
            QVERIFY(QFile::rename(path, away));
            QVERIFY(QDir().mkpath(path));
        }

        // The pattern asks for some text in brackets after the message, so the reason must be
        // given and not left empty.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(u"cannot be read \\(.+\\)"_s));
        {
            EncryptedLocalStore store(folder(), u"app"_s);
            QCOMPARE(store.getItem(u"strPassword"_s), std::nullopt);
            // The write reports failure because nothing reaches the disk, yet the value is held in
            // memory and can be read back from this store.
            QVERIFY(!store.setItem(u"strPassword"_s, "lost"));
            QCOMPARE(store.getItem(u"strPassword"_s), QByteArray("lost")); // for this run
        }
        // Setting the file aside is for damage only; doing it here would lose items that are still
        // good.
        QVERIFY(!QFile::exists(path + u".corrupt"_s));

        if (noPermission) {
            QVERIFY(QFile::setPermissions(path, StoreFiles::OWNER_ONLY));
        } else {
            // The folder has to go first, because QFile::rename does not replace something that
            // already has the target name.
            QVERIFY(QDir(path).removeRecursively());
            QVERIFY(QFile::rename(away, path));
        }
        // The old value is back, which proves that the refused write did not touch the file.
        QCOMPARE(EncryptedLocalStore(folder(), u"app"_s).getItem(u"strPassword"_s),
                 QByteArray("kept"));
    }

private:
    // Valid only after init() has filled _profile; dereferencing the empty optional before that is
    // undefined.
    QString folder() const { return _profile->path(); }

    QTemporaryDir _busFolder;
    // Optional so that init() can replace the folder for each test; the last one is deleted with
    // the test object.
    std::optional<QTemporaryDir> _profile;
};

QTEST_GUILESS_MAIN(TestEncryptedLocalStore)
#include "tst_encryptedlocalstore.moc"
