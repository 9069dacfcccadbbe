#pragma once

#include <QJsonObject>
#include <QString>

#include <memory>

// The region of an organisation; names the host of its media server.
class ORVRegion
{
public:
    explicit ORVRegion(const QJsonObject& object);

    const QString& Id() const { return _id; }
    const QString& HostName() const { return _hostName; }

    QString toString() const { return _id; }
    // {"Id": ..., "HostName": ...}
    QJsonObject toJson() const;

    bool operator==(const ORVRegion&) const = default;

private:
    QString _id;
    QString _hostName;
};

using ORVRegionPtr = std::shared_ptr<ORVRegion>;
