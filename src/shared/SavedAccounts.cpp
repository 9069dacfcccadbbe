/*
 * Keeps account names and passwords as two parallel lists in the encrypted store, an account being
 * the same index in both. init() checks the layout version in a plain store and then publishes
 * both stores; until then reading or writing a list throws through encrypted(). Changes read both
 * lists, alter them in memory and write them back whole, so nothing is cached here between calls.
 */
#include "SavedAccounts.h"

#include "platform/rtmp/Amf3Reader.h"
#include "platform/rtmp/Amf3Writer.h"
#include "platform/store/EncryptedLocalStore.h"
#include "platform/store/LocalStore.h"

#include <QLoggingCategory>

#include <memory>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

Q_LOGGING_CATEGORY(lcSavedAccounts, "tessavo.savedaccounts")

namespace {

const QString VERSION_KEY = u"version"_s;
const QString USERNAMES = u"usernames"_s;
const QString PASSWORDS = u"passwords"_s;

struct Stores
{
    std::unique_ptr<LocalStore> plain;
    // Borrowed from the caller of init() and not deleted here, unlike the plain store.
    EncryptedLocalStore* encrypted = nullptr;
};

Stores& stores()
{
    // Made at the first call, so it does not depend on the order in which other static objects are
    // built.
    static Stores open;
    return open;
}

EncryptedLocalStore& encrypted()
{
    if (!stores().encrypted)
        throw std::logic_error("SavedAccounts used before SavedAccounts::init()");
    return *stores().encrypted;
}

QString itemName(const QString& list, const QString& collection)
{
    // "usernames" with the collection "work" becomes "usernames_work"; without a collection it
    // stays "usernames".
    return collection.isEmpty() ? list : list + u'_' + collection;
}

QStringList readList(const QString& item)
{
    const auto bytes = encrypted().getItem(item);
    // A missing item is normal before the first save, so it gives an empty list without the
    // warning that undecodable bytes get below.
    if (!bytes)
        return {};
    Amf3Reader reader(*bytes);
    const AmfReadResult result = reader.read();
    if (!result.ok() || !result.value.isArray()) {
        qCWarning(lcSavedAccounts)
            << "saved-accounts item" << item << "is not a list; read as empty";
        return {};
    }
    QStringList list;
    for (const AmfValue& element : result.value.asArray().dense)
        list << element.asString();
    return list;
}

void writeList(const QString& item, const QStringList& list)
{
    QList<AmfValue> elements;
    elements.reserve(list.size());
    for (const QString& text : list)
        elements << AmfValue::string(text);
    // A failed write is logged by the store and the list stays for this run.
    encrypted().setItem(item, Amf3Writer::encode(AmfValue::denseArray(elements)));
}

// Both lists, the passwords as long as the names (a damaged store may hold fewer).
struct Lists
{
    QStringList names;
    QStringList passwords;
};

Lists readLists(const QString& collection)
{
    Lists lists{readList(itemName(USERNAMES, collection)),
                readList(itemName(PASSWORDS, collection))};
    // 3 names with 1 password get two null passwords added, so that an index valid for the names
    // is valid for the passwords too.
    while (lists.passwords.size() < lists.names.size())
        lists.passwords << QString();
    return lists;
}

void writeLists(const Lists& lists, const QString& collection)
{
    writeList(itemName(USERNAMES, collection), lists.names);
    writeList(itemName(PASSWORDS, collection), lists.passwords.mid(0, lists.names.size()));
}

} // namespace

void SavedAccounts::init(const QString& name, const QString& folder, EncryptedLocalStore& store)
{
    // An open plain store marks the whole class as open; a second init() is ignored even when its
    // arguments differ.
    if (stores().plain)
        return;
    if (name.isEmpty())
        throw std::invalid_argument(ERROR_EMPTY_NAME.toStdString());
    auto plain = std::make_unique<LocalStore>(folder, name);
    // A missing file counts as readable: it is a first start, and its absent version fails the
    // check below like an old one.
    const bool versionReadable = plain->fileState() == LocalStore::FileState::Missing ||
                                 plain->fileState() == LocalStore::FileState::Read;
    bool ok = false;
    // ok turns false when the value does not convert to a number, which is treated like an old
    // layout. Version 0 is cleared as well; 1 and above are left as they are.
    const qint64 version = plain->value(VERSION_KEY).toLongLong(&ok);
    if (!versionReadable) {
        // A version that cannot be read is not an old one: the accounts stay.
        qCWarning(lcSavedAccounts)
            << "the saved-accounts layout version could not be read;"
            << "the saved accounts are kept and version" << CURRENT_VERSION << "is written anew";
        plain->setValue(VERSION_KEY, CURRENT_VERSION);
    } else if (!ok || version < CURRENT_VERSION) {
        // Accounts of an older layout cannot be read: nothing of it is kept.
        const qsizetype items = store.itemNames().size();
        // Cleared before the new version is written: if the run ended between the two steps, the
        // old version would still stand and the next start would clear again. The other order
        // could leave old items marked as current.
        store.clear();
        // A first start has nothing to clear and nothing to warn about.
        if (items > 0)
            qCWarning(lcSavedAccounts).noquote()
                << u"saved accounts cleared: their layout version is %1, below %2;"_s
                       .arg(plain->contains(VERSION_KEY) ? plain->value(VERSION_KEY).toString()
                                                         : u"missing"_s)
                       .arg(CURRENT_VERSION)
                << items << "item(s) of the encrypted store removed";
        plain->setValue(VERSION_KEY, CURRENT_VERSION);
    }
    // Published last, so an exception on the way here leaves isOpen() false and init() can be
    // called again.
    stores().plain = std::move(plain);
    stores().encrypted = &store;
}

void SavedAccounts::close()
{
    stores().plain.reset();
    stores().encrypted = nullptr;
}

bool SavedAccounts::isOpen()
{
    return stores().plain != nullptr;
}

QStringList SavedAccounts::getAccountNames(const QString& collection)
{
    return readList(itemName(USERNAMES, collection));
}

AccountInfo SavedAccounts::getAccountByIndex(int index, const QString& collection)
{
    const Lists lists = readLists(collection);
    // Checked before at(), which must not be given an index outside the list. With 3 names, 0 to 2
    // pass and 3 throws.
    if (index < 0 || index >= lists.names.size())
        throw std::out_of_range(
            u"Error: %1 is not a valid index. Valid range is 0 - %2"_s.arg(index)
                .arg(lists.names.size() - 1)
                .toStdString());
    return AccountInfo(lists.names.at(index), lists.passwords.at(index));
}

bool SavedAccounts::saveAccount(const AccountInfo& accountInfo, const QString& collection,
                                bool allowOverwrite)
{
    Lists lists = readLists(collection);
    // -1 leads to appending, either because the name is new or because overwriting is off. In the
    // second case the same name may be saved twice, and a later overwrite changes only the first.
    const qsizetype at = allowOverwrite ? lists.names.indexOf(accountInfo.name) : -1;
    if (at >= 0)
        lists.passwords[at] = accountInfo.password;
    else {
        lists.names << accountInfo.name;
        lists.passwords << accountInfo.password;
    }
    writeLists(lists, collection);
    return at >= 0;
}

bool SavedAccounts::removeAccountByIndex(int index, const QString& collection)
{
    Lists lists = readLists(collection);
    if (index < 0 || index >= lists.names.size())
        return false;
    // Both lists lose the same index; otherwise the names after it would be paired with the wrong
    // passwords.
    lists.names.removeAt(index);
    lists.passwords.removeAt(index);
    writeLists(lists, collection);
    return true;
}
