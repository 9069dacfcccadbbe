// The stores on a full disk: a small tmpfs that only this process sees, filled up.
#include "platform/store/EncryptedLocalStore.h"
#include "platform/store/LocalStore.h"
#include "tests/support/PrivateTmpfs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// The marker keeps a file that cannot be opened apart from an empty one when contents are
// compared.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

} // namespace

// The tests save a good state, fill the disk, and check that a failing write reports false,
// changes the value in memory and leaves the files as they were. The disk is only full between
// fillTheDisk() and freeTheDisk() or cleanup().
class TestFullDisk : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!PrivateTmpfs::problem().isEmpty())
            QSKIP(
                qPrintable(u"no tmpfs of this test's own (%1): the full-disk tests need "
                           "root or unprivileged user namespaces"_s.arg(PrivateTmpfs::problem())));
        QVERIFY(_busFolder.isValid());
        // No socket exists at this path, so a store that asks for the session bus cannot reach the
        // user's own keyring.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + _busFolder.filePath(u"none"_s).toUtf8());
    }

    void init()
    {
        _profile = PrivateTmpfs::mountPoint() + u"/profile"_s;
        QVERIFY(QDir().mkpath(_profile));
    }

    void cleanup()
    {
        // This also runs after a failed test, so the next one starts with free space. The removal
        // may find nothing, as freeTheDisk() can have deleted the filler already.
        _filler.reset();
        QFile::remove(fillerPath());
        QDir(_profile).removeRecursively();
    }

    void aFullDiskKeepsTheLocalStoresLastFile()
    {
        LocalStore store(_profile, u"rodevazuver"_s);
        QVERIFY(store.setValue(u"version"_s, 1));
        const QString path = LocalStore::filePath(_profile, u"rodevazuver"_s);
        const QByteArray good = readFile(path);

        fillTheDisk();
        // The test fails if this message does not come. It covers one message, which fits the two
        // failing writes below being logged once.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(u"could not be written.*space"_s));
        QVERIFY(!store.setValue(u"version"_s, 2));
        QVERIFY(!store.setValue(u"other"_s, true)); // logged once, above
        QCOMPARE(store.value(u"version"_s), QVariant(qint64(2)));
        QCOMPARE(readFile(path), good);
        // No half-written temporary file may stay beside the store.
        QCOMPARE(filesInProfile(), QStringList{u"rodevazuver.store"_s});
        QCOMPARE(LocalStore(_profile, u"rodevazuver"_s).value(u"version"_s), QVariant(qint64(1)));

        freeTheDisk();
        // One successful write saves the whole set of values, so version 2 and "other", whose own
        // writes failed, reach the disk together with "third".
        QVERIFY(store.setValue(u"third"_s, 3));
        const LocalStore reopened(_profile, u"rodevazuver"_s);
        QCOMPARE(reopened.value(u"version"_s), QVariant(qint64(2)));
        QCOMPARE(reopened.value(u"other"_s), QVariant(true));
    }

    void aFullDiskKeepsTheEncryptedStoresLastFile()
    {
        const EncryptedLocalStoreOptions noService{false};
        EncryptedLocalStore store(_profile, u"app"_s, noService);
        QVERIFY(store.setItem(u"strPassword"_s, "old"));
        const QByteArray goodData = readFile(EncryptedLocalStore::filePath(_profile, u"app"_s));
        const QByteArray goodKey = readFile(EncryptedLocalStore::keyFilePath(_profile, u"app"_s));

        fillTheDisk();
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(u"could not be written.*space"_s));
        QVERIFY(!store.setItem(u"strPassword"_s, "new"));
        // Like a failed set, a failed remove still takes effect in memory: the next line finds no
        // item, while the file keeps "old".
        QVERIFY(!store.removeItem(u"strPassword"_s));
        QCOMPARE(store.getItem(u"strPassword"_s), std::nullopt);
        QCOMPARE(readFile(EncryptedLocalStore::filePath(_profile, u"app"_s)), goodData);
        QCOMPARE(readFile(EncryptedLocalStore::keyFilePath(_profile, u"app"_s)), goodKey);
        QCOMPARE(filesInProfile(), (QStringList{u"app.key"_s, u"app.secure"_s}));
        QCOMPARE(EncryptedLocalStore(_profile, u"app"_s, noService).getItem(u"strPassword"_s),
                 QByteArray("old"));
    }

    // A new profile on a full disk: no key file can be made, so nothing is written at all
    // (an empty key file would make every later item unreadable).
    void aFullDiskMakesNoEmptyKeyFile()
    {
        // The disk is filled before the store is built, so there is no room for the key from the
        // very start.
        fillTheDisk();
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(u"key file .* cannot be written"_s));
        EncryptedLocalStore store(_profile, u"app"_s, EncryptedLocalStoreOptions{false});
        QVERIFY(!store.setItem(u"strUsername"_s, "ann"));
        // The item is still served from memory, although it could not be saved.
        QCOMPARE(store.getItem(u"strUsername"_s), QByteArray("ann"));
        QCOMPARE(filesInProfile(), QStringList());

        freeTheDisk();
        // This store finds no key file and can make one now; the one after it has to read the item
        // back with that same key.
        EncryptedLocalStore later(_profile, u"app"_s, EncryptedLocalStoreOptions{false});
        QVERIFY(later.setItem(u"strUsername"_s, "ann"));
        QCOMPARE(EncryptedLocalStore(_profile, u"app"_s, EncryptedLocalStoreOptions{false})
                     .getItem(u"strUsername"_s),
                 QByteArray("ann"));
    }

private:
    QString fillerPath() const { return PrivateTmpfs::mountPoint() + u"/filler"_s; }

    QStringList filesInProfile() const
    {
        // Hidden and system entries are included so that leftover temporary files show up, and
        // sorting by name makes the list comparable.
        return QDir(_profile).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    void fillTheDisk()
    {
        _filler.emplace(fillerPath());
        // Unbuffered, so that each write meets the disk at once and a lack of space shows in its
        // return value.
        QVERIFY(_filler->open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        qint64 written = 0;
        // The loop ends on a short write or on -1. A 256 KiB tmpfs takes at most 64 blocks of 4096
        // bytes, well below the 1 MiB limit checked next, which a larger disk would exceed.
        while (_filler->write(block) == block.size())
            written += block.size();
        QVERIFY2(written > 0 && written < 1024 * 1024, "the tmpfs is not the small one");
        // A second file proves that the whole disk is full: it can still be created, but not one
        // byte of the block fits. It is removed again.
        QFile probe(PrivateTmpfs::mountPoint() + u"/probe"_s);
        QVERIFY(probe.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        QCOMPARE(probe.write(block), -1);
        probe.close();
        QFile::remove(probe.fileName());
    }

    void freeTheDisk()
    {
        // The file is closed before it is deleted, since a deleted file that is still open keeps
        // its blocks in use.
        _filler.reset();
        QVERIFY(QFile::remove(fillerPath()));
    }

    QTemporaryDir _busFolder;
    QString _profile;
    std::optional<QFile> _filler;
};

// The mount options give the tmpfs its size, which fillTheDisk() relies on: 256 KiB fills quickly
// and stays under the limit checked there.
int main(int argc, char** argv)
{
    return PrivateTmpfs::exec<TestFullDisk>(argc, argv, "size=256k,mode=0700");
}

#include "tst_fulldisk.moc"
