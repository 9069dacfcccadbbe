#pragma once

#include <QHash>
#include <QString>

#include <optional>

// The bearer tokens the sandbox web API has handed out, each naming its user. With a file
// they outlive a restart, so a receiver that is running keeps its session; the file holds
// only a digest of each token, never the token itself.
class IssuedTokens
{
public:
    // Loads what the file holds (a missing file holds nothing) and keeps it up to date.
    bool useFile(const QString& file, QString* error);

    QString issue(const QString& userId);
    std::optional<QString> userOf(const QString& token) const;
    // Forgets the tokens of this run; those in the file come back at the next useFile.
    void forget() { _users.clear(); }

private:
    static QString digest(const QString& token);
    void save() const;

    QString _file;
    QHash<QString, QString> _users; // digest -> user id
};
