#pragma once

#include "shared/models/AccountInfo.h"

#include <QString>
#include <QStringList>

class EncryptedLocalStore;

// The user names and passwords saved on this machine, as two parallel lists in the encrypted
// store ("usernames", "passwords"; with a collection name "_<collection>" is appended), each
// one AMF3 array of texts. The layout version lives in a plain store.
//
// Static, as there is one per run: init() once, at start. Programming errors (use before
// init, an empty name, an index out of range) raise std::logic_error kinds with fixed texts.
class SavedAccounts
{
public:
    static inline const QString ERROR_EMPTY_NAME =
        QStringLiteral("Shared object name may not be null or empty");
    static constexpr qint64 CURRENT_VERSION = 1;

    SavedAccounts() = delete;

    // Opens the plain store of that name in folder; later calls do nothing. A layout older than
    // the current one clears the whole encrypted store first. The store must outlive the run.
    static void init(const QString& name, const QString& folder, EncryptedLocalStore& store);
    // Forgets the stores, so that init() opens again (end of the run, tests).
    static void close();
    static bool isOpen();

    // Empty when the item is missing or does not decode to a list.
    static QStringList getAccountNames(const QString& collection = {});
    static AccountInfo getAccountByIndex(int index, const QString& collection = {});
    // With overwrite allowed, a saved name equal to the account's (exactly; the first) gets
    // the new password and the result is true; otherwise the account is appended: false.
    static bool saveAccount(const AccountInfo& accountInfo, const QString& collection = {},
                            bool allowOverwrite = true);
    // False, and nothing written, when the index is out of range.
    static bool removeAccountByIndex(int index, const QString& collection = {});
};
