/*
 * Checks the list of saved accounts, kept as two AMF3 lists of texts in an encrypted store, where
 * entry n of the names belongs to entry n of the passwords. A separate plain store holds the
 * layout version that decides at init whether the encrypted store is kept or cleared.
 * SavedAccounts is used through static calls, so each test opens it with its own temporary profile
 * and cleanup closes it again. The tests read the stored bytes directly as well as through the
 * public calls, so they notice a change in the stored format.
 */
#include "platform/rtmp/Amf3Reader.h"
#include "platform/rtmp/Amf3Writer.h"
#include "platform/store/EncryptedLocalStore.h"
#include "platform/store/LocalStore.h"
#include "shared/SavedAccounts.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Name of the plain store with the version. It must be the same name that init is given, or init
// would look for the version elsewhere.
const QString PLAIN = u"rodevazuver"_s;

// Encodes texts the way the account lists are stored, as one dense AMF3 array, so tests can
// prepare items without going through saveAccount.
QByteArray amfTexts(const QStringList& texts)
{
    QList<AmfValue> values;
    for (const QString& text : texts)
        values << AmfValue::string(text);
    return Amf3Writer::encode(AmfValue::denseArray(values));
}

// Bytes that do not decode to an array give an empty list, and so does the empty input used for a
// missing item. An element that is not a text is replaced by a marker, so it shows up in a
// comparison instead of vanishing.
QStringList decodeTexts(const QByteArray& bytes)
{
    Amf3Reader reader(bytes);
    const AmfReadResult result = reader.read();
    QStringList texts;
    if (result.ok() && result.value.isArray())
        for (const AmfValue& value : result.value.asArray().dense)
            texts << (value.isString() ? value.asString() : u"<not a text>"_s);
    return texts;
}

} // namespace

class TestSavedAccounts : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _profile;
    // Declared after the profile, so it is destroyed before the folder it works in.
    std::unique_ptr<EncryptedLocalStore> _store;

    // Also called in the middle of a test to open the same folder again, as a restart of the
    // program would.
    void openStore()
    {
        _store = std::make_unique<EncryptedLocalStore>(_profile->path(), u"Local Store"_s,
                                                       EncryptedLocalStoreOptions{false});
    }

    // An encrypted store holding these lists, and a current layout version.
    void openWith(const QStringList& names, const QStringList& passwords,
                  const QString& collection = {})
    {
        // The default collection has no suffix, while "work" gives the items "usernames_work" and
        // "passwords_work".
        const QString suffix = collection.isEmpty() ? QString() : u'_' + collection;
        _store->setItem(u"usernames"_s + suffix, amfTexts(names));
        _store->setItem(u"passwords"_s + suffix, amfTexts(passwords));
        // Has to be written before init: with no version there, init would clear the lists stored
        // just above.
        LocalStore(_profile->path(), PLAIN).setValue(u"version"_s, 1);
        SavedAccounts::init(PLAIN, _profile->path(), *_store);
    }

    QStringList storedNames() { return decodeTexts(_store->getItem(u"usernames"_s).value_or("")); }
    QStringList storedPasswords()
    {
        return decodeTexts(_store->getItem(u"passwords"_s).value_or(""));
    }

private slots:
    // SavedAccounts is not opened here, because many tests must first put a version or items in
    // place.
    void init()
    {
        _profile = std::make_unique<QTemporaryDir>();
        openStore();
    }

    void cleanup()
    {
        // Closes the static state before the store it was given goes away. If it stayed open, the
        // next test's init would do nothing. Some tests never open it, so closing must work then
        // too.
        SavedAccounts::close();
        _store.reset();
    }

    void emptyNameIsAnError()
    {
        try {
            SavedAccounts::init({}, _profile->path(), *_store);
            // Reached only if init did not throw. QFAIL then records the failure and leaves the
            // test.
            QFAIL("no error");
        } catch (const std::invalid_argument& error) {
            QCOMPARE(QString::fromUtf8(error.what()), SavedAccounts::ERROR_EMPTY_NAME);
        }
        QVERIFY(!SavedAccounts::isOpen());
    }

    void firstStartClearsTheWholeEncryptedStoreOnce()
    {
        _store->setItem(u"usernames"_s, amfTexts({u"a"_s}));
        _store->setItem(u"strUsername"_s, "a");
        _store->setItem(u"unrelated"_s, "x");
        // Must come before the call that logs. The test fails if the message does not appear, and
        // its count of 3 covers the three items stored above.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(u"saved accounts cleared.*missing.*3 item"_s));
        SavedAccounts::init(PLAIN, _profile->path(), *_store);
        // The whole store is emptied, including an item that has nothing to do with accounts.
        QVERIFY(_store->itemNames().isEmpty());
        // The version written by init is what keeps the next start from clearing again.
        QCOMPARE(LocalStore(_profile->path(), PLAIN).value(u"version"_s).toLongLong(), 1);

        // the next start keeps everything
        SavedAccounts::saveAccount(AccountInfo(u"a"_s, u"pa"_s));
        _store->setItem(u"strUsername"_s, "a");
        SavedAccounts::close();
        openStore();
        SavedAccounts::init(PLAIN, _profile->path(), *_store);
        QCOMPARE(SavedAccounts::getAccountNames(), QStringList{u"a"_s});
        QVERIFY(_store->contains(u"strUsername"_s));
    }

    void olderVersionClears_data()
    {
        QTest::addColumn<QVariant>("version");
        QTest::addColumn<bool>("cleared");
        // A version below 1 or one that is not a number clears the store. The current version 1
        // and the higher 2 leave it alone.
        QTest::newRow("0") << QVariant(0) << true;
        QTest::newRow("text") << QVariant(u"new"_s) << true;
        QTest::newRow("1") << QVariant(1) << false;
        QTest::newRow("2") << QVariant(2) << false;
    }

    void olderVersionClears()
    {
        QFETCH(QVariant, version);
        QFETCH(bool, cleared);
        // The item is just a marker: whether it is still there after init tells if the store was
        // cleared.
        _store->setItem(u"strPassword"_s, "secret");
        LocalStore(_profile->path(), PLAIN).setValue(u"version"_s, version);
        SavedAccounts::init(PLAIN, _profile->path(), *_store);
        QCOMPARE(_store->contains(u"strPassword"_s), !cleared);
    }

    // Damage is not an old layout: the accounts stay and the version is written anew.
    void anUnreadableVersionKeepsTheAccounts_data()
    {
        QTest::addColumn<bool>("folderInItsPlace");
        QTest::addColumn<qint64>("versionAfter");
        QTest::newRow("damaged") << false << qint64(1);
        // The folder keeps the version from being written, so reading it afterwards gives nothing,
        // which converts to 0. A damaged file can be replaced, and then holds 1.
        QTest::newRow("cannot be opened") << true << qint64(0);
    }

    void anUnreadableVersionKeepsTheAccounts()
    {
        QFETCH(bool, folderInItsPlace);
        QFETCH(qint64, versionAfter);
        _store->setItem(u"usernames"_s, amfTexts({u"a"_s}));
        _store->setItem(u"passwords"_s, amfTexts({u"pa"_s}));
        _store->setItem(u"strUsername"_s, "a");
        const QString path = LocalStore::filePath(_profile->path(), PLAIN);
        if (folderInItsPlace) {
            // A folder at the path of the store file makes it impossible to open as a file.
            QVERIFY(QDir().mkpath(path));
        } else {
            // The file object ends with this block, which flushes and closes it before init reads
            // the path.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(12, '\0'));
        }
        // Two messages are expected from init: one from the plain store, critical if it cannot be
        // opened and a warning if it is damaged, and then one from SavedAccounts about keeping the
        // accounts.
        QTest::ignoreMessage(folderInItsPlace ? QtCriticalMsg : QtWarningMsg,
                             QRegularExpression(u"store rodevazuver opened empty"_s));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(u"version could not be read.*kept"_s));
        SavedAccounts::init(PLAIN, _profile->path(), *_store);
        QCOMPARE(SavedAccounts::getAccountNames(), QStringList{u"a"_s});
        QVERIFY(_store->contains(u"strUsername"_s));
        // The folder is still in the way, so opening the plain store once more for the check below
        // logs again. The damaged file has been rewritten by then and opens without a message.
        if (folderInItsPlace)
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(u"opened empty"_s));
        QCOMPARE(LocalStore(_profile->path(), PLAIN).value(u"version"_s).toLongLong(),
                 versionAfter);
    }

    void laterInitDoesNothing()
    {
        openWith({u"a"_s}, {u"pa"_s});
        _store->setItem(u"strUsername"_s, "a");
        SavedAccounts::init(u"other"_s, _profile->path(), *_store); // would clear: no version
        QVERIFY(_store->contains(u"strUsername"_s));
        // The ignored call must not even create a plain store under its own name.
        QVERIFY(!QFile::exists(LocalStore::filePath(_profile->path(), u"other"_s)));
    }

    // The result tells whether an existing entry was overwritten: true for a replacement, false
    // when the account was appended.
    void saveAccount_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("allowOverwrite");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("namesAfter");
        QTest::addColumn<QStringList>("passwordsAfter");
        const QStringList abc{u"a"_s, u"b"_s, u"c"_s};
        QTest::newRow("first") << QStringList{} << u"a"_s << true << false << QStringList{u"a"_s}
                               << QStringList{u"new"_s};
        QTest::newRow("overwrite keeps its place")
            << abc << u"b"_s << true << true << abc << QStringList{u"pa"_s, u"new"_s, u"pc"_s};
        // With overwriting off, the name is added a second time, so names in the list need not be
        // unique.
        QTest::newRow("no overwrite appends")
            << abc << u"b"_s << false << false << (abc + QStringList{u"b"_s})
            << QStringList{u"pa"_s, u"pb"_s, u"pc"_s, u"new"_s};
        QTest::newRow("names are case-sensitive")
            << abc << u"B"_s << true << false << (abc + QStringList{u"B"_s})
            << QStringList{u"pa"_s, u"pb"_s, u"pc"_s, u"new"_s};
        // With two equal names the first gets the new password, and the second keeps "pa".
        QTest::newRow("first match only")
            << QStringList{u"a"_s, u"a"_s} << u"a"_s << true << true << QStringList{u"a"_s, u"a"_s}
            << QStringList{u"new"_s, u"pa"_s};
    }

    void saveAccount()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, name);
        QFETCH(bool, allowOverwrite);
        QFETCH(bool, result);
        QFETCH(QStringList, namesAfter);
        QFETCH(QStringList, passwordsAfter);
        // Each starting password is "p" followed by the name, so "b" has "pb". The expected lists
        // in the table rely on this.
        QStringList saved;
        for (const QString& n : names)
            saved << u'p' + n;
        openWith(names, saved);
        QCOMPARE(SavedAccounts::saveAccount(AccountInfo(name, u"new"_s), {}, allowOverwrite),
                 result);
        // Both stored lists are checked, since an entry added to just one of them would pair names
        // with the wrong passwords.
        QCOMPARE(storedNames(), namesAfter);
        QCOMPARE(storedPasswords(), passwordsAfter);
        QCOMPARE(SavedAccounts::getAccountNames(), namesAfter);
    }

    void accountByIndex()
    {
        openWith({u"a"_s, u"b"_s, u"c"_s}, {u"pa"_s, u"pb"_s, u"pc"_s});
        QCOMPARE(SavedAccounts::getAccountByIndex(2), AccountInfo(u"c"_s, u"pc"_s));
    }

    void indexOutOfRange_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("message");
        const QStringList abc{u"a"_s, u"b"_s, u"c"_s};
        QTest::newRow("past the end")
            << abc << 3 << u"Error: 3 is not a valid index. Valid range is 0 - 2"_s;
        QTest::newRow("negative") << abc << -1
                                  << u"Error: -1 is not a valid index. Valid range is 0 - 2"_s;
        // The upper bound in the message is the count minus one, so an empty list reads "0 - -1".
        QTest::newRow("none saved")
            << QStringList{} << 0 << u"Error: 0 is not a valid index. Valid range is 0 - -1"_s;
    }

    void indexOutOfRange()
    {
        QFETCH(QStringList, names);
        QFETCH(int, index);
        QFETCH(QString, message);
        // The names double as passwords, because only the number of entries matters here.
        openWith(names, names);
        try {
            SavedAccounts::getAccountByIndex(index);
            QFAIL("no error");
        } catch (const std::out_of_range& error) {
            QCOMPARE(QString::fromUtf8(error.what()), message);
        }
        // Reading with a bad index throws, but removing with the same index just returns false and
        // leaves the list as it was.
        QVERIFY(!SavedAccounts::removeAccountByIndex(index));
        QCOMPARE(storedNames(), names);
    }

    void removeOnEmptyWritesNothing()
    {
        LocalStore(_profile->path(), PLAIN).setValue(u"version"_s, 1);
        SavedAccounts::init(PLAIN, _profile->path(), *_store);
        QVERIFY(!SavedAccounts::removeAccountByIndex(0));
        // A failed removal must not write back two empty lists, which would show up here as items.
        QVERIFY(_store->itemNames().isEmpty());
    }

    void removeTakesBothEntries()
    {
        openWith({u"a"_s, u"b"_s, u"c"_s}, {u"pa"_s, u"pb"_s, u"pc"_s});
        // Entry 1 goes from both lists, so "c" moves up to index 1 together with "pc".
        QVERIFY(SavedAccounts::removeAccountByIndex(1));
        QCOMPARE(storedNames(), (QStringList{u"a"_s, u"c"_s}));
        QCOMPARE(storedPasswords(), (QStringList{u"pa"_s, u"pc"_s}));
    }

    void collectionsAreSeparate()
    {
        openWith({u"a"_s}, {u"pa"_s});
        SavedAccounts::saveAccount(AccountInfo(u"w"_s, u"pw"_s), u"work"_s);
        QCOMPARE(SavedAccounts::getAccountNames(), QStringList{u"a"_s});
        QCOMPARE(SavedAccounts::getAccountNames(u"work"_s), QStringList{u"w"_s});
        // Reads the item itself to show that the collection name is attached with an underscore.
        QCOMPARE(decodeTexts(*_store->getItem(u"passwords_work"_s)), QStringList{u"pw"_s});
        QCOMPARE(SavedAccounts::getAccountByIndex(0, u"work"_s), AccountInfo(u"w"_s, u"pw"_s));
    }

    void undecodableItemsReadAsEmpty_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The literal's length is taken from the source, so the bytes after the zero are part of
        // the value.
        QTest::newRow("garbage") << "\xff\x00garbage"_ba;
        QTest::newRow("a text, not a list") << Amf3Writer::encode(AmfValue::string(u"a"_s));
        // Without its last two bytes the second text is incomplete. The first is still readable,
        // but a half-read list must not be used, so the result is empty.
        QTest::newRow("truncated") << amfTexts({u"abc"_s, u"def"_s}).chopped(2);
    }

    void undecodableItemsReadAsEmpty()
    {
        QFETCH(QByteArray, bytes);
        LocalStore(_profile->path(), PLAIN).setValue(u"version"_s, 1);
        SavedAccounts::init(PLAIN, _profile->path(), *_store);
        _store->setItem(u"usernames"_s, bytes);
        QCOMPARE(SavedAccounts::getAccountNames(), QStringList{});
        // Saving on top of an unreadable item starts a new list. The account is appended, hence
        // false, and the old bytes are replaced.
        QVERIFY(!SavedAccounts::saveAccount(AccountInfo(u"a"_s, u"pa"_s)));
        QCOMPARE(storedNames(), QStringList{u"a"_s});
    }

    void usedBeforeInitIsAnError()
    {
        // The test's init opens just the encrypted store, so SavedAccounts is still closed here
        // and must throw instead of returning an empty list.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, SavedAccounts::getAccountNames());
    }
};

QTEST_GUILESS_MAIN(TestSavedAccounts)
#include "tst_savedaccounts.moc"
