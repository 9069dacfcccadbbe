#pragma once

#include "ORVClient.h"

#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

class ORVUser;
using ORVUserPtr = std::shared_ptr<ORVUser>;

// A user of the service: a field reporter, or the newsroom account that runs the receiver.
class ORVUser
{
public:
    // The name of the placeholder that takes a refused or invalid cue stream name off the
    // cue list.
    static inline const QString BAD_USER_NAME = QStringLiteral("Bad User");

    explicit ORVUser(const QJsonObject& object);

    // The placeholder for the user part of a refused or invalid cue stream name.
    static ORVUserPtr makeBadUser(const QString& userId, const QString& clientId);

    // The legacy id when there is one, else the web API's id: the id on the shared
    // channels, in stream names and in comparisons.
    QString Id() const;
    // The web API's own id, used when the web API is written to.
    const QString& RawId() const { return _rawId; }
    const QString& Name() const { return _name; }
    // The id of the owning organisation's account.
    const QString& OwnedBy() const { return _ownedBy; }
    // Path of the user's picture on the content host; none when the account has none.
    const std::optional<QString>& Image() const { return _image; }
    bool IsPrimaryReceiver() const { return _isPrimaryReceiver; }

    const ORVClientPtr& Client() const { return _client; }
    void setClient(ORVClientPtr client) { _client = std::move(client); }

    QString toString() const { return Id(); }
    // Exactly the readable properties: Client, Id, Image, IsPrimaryReceiver, Name, OwnedBy,
    // RawId; Client and Image are null when absent.
    QJsonObject toJson() const;

    bool operator==(const ORVUser& other) const;

private:
    QString _rawId;
    std::optional<QString> _legacyId;
    QString _name;
    QString _ownedBy;
    std::optional<QString> _image;
    bool _isPrimaryReceiver = false;
    ORVClientPtr _client;
};
