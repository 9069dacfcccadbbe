#pragma once

#include "ORVRegion.h"

#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

// The organisation that owns users. Shared by the logged-in user, every field user of a
// connection and the session records.
class ORVClient
{
public:
    // A "Region" member that is itself a region object (as toJson() writes it) gives the
    // region; a web API object carries none.
    explicit ORVClient(const QJsonObject& object);

    // The legacy id when there is one, else the web API's id: the id on the shared
    // channels and in stream names.
    QString Id() const;
    // The web API's own id, used when the web API is written to.
    const QString& RawId() const { return _rawId; }

    const ORVRegionPtr& Region() const { return _region; }
    void setRegion(ORVRegionPtr region) { _region = std::move(region); }

    QString toString() const { return Id(); }
    // {"Id", "RawId", "Region": null or the region object}
    QJsonObject toJson() const;

    bool operator==(const ORVClient& other) const;

private:
    QString _rawId;
    std::optional<QString> _legacyId;
    ORVRegionPtr _region;
};

using ORVClientPtr = std::shared_ptr<ORVClient>;
