#pragma once

#include <QString>

class EncryptedLocalStore;

// The profile's access key for the control page: made once, kept in the profile's encrypted
// store, the same at every start until renewed.
class WebControlToken
{
public:
    static inline const QString STORE_ITEM = QStringLiteral("webControlToken");
    static constexpr int RANDOM_BYTES = 24;

    // The stored key, or a new one that is stored.
    static QString obtain(EncryptedLocalStore& store);
    // A new key in place of the stored one: every open page is locked out.
    static QString renew(EncryptedLocalStore& store);

private:
    static bool wellFormed(const QString& token);
};
