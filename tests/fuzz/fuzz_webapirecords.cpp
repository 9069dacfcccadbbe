// Reads a web API answer as the receiver does: the JSON of the body, its "Data" when it has
// one, and from that every kind of record (a list gives its first one, as a lookup does),
// then uses them as the socket, the stream names and the session logs do.
#include "receiver/services/RemoteControlFrame.h"
#include "shared/net/ChannelProtocol.h"
#include "shared/net/ORVClient.h"
#include "shared/net/ORVRegion.h"
#include "shared/net/ORVSession.h"
#include "shared/net/ORVUser.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdint>
#include <cstdlib>

namespace {

QJsonObject recordOf(const QJsonValue& value)
{
    return value.isArray() ? value.toArray().at(0).toObject() : value.toObject();
}

void useRecords(const QJsonObject& record)
{
    auto client = std::make_shared<ORVClient>(record);
    const QJsonValue region =
        record.value(QStringLiteral("Properties")).toObject().value(QStringLiteral("Region"));
    if (region.isObject())
        client->setRegion(std::make_shared<ORVRegion>(region.toObject()));
    // The client as the socket writes it reads back with the same region.
    const ORVClient again(client->toJson());
    if ((again.Region() == nullptr) != (client->Region() == nullptr) ||
        (again.Region() && !(*again.Region() == *client->Region())))
        abort();

    auto user = std::make_shared<ORVUser>(record);
    user->setClient(client);
    const QJsonObject shown = user->toJson();
    if (shown.value(QStringLiteral("Id")).toString() != user->Id())
        abort();
    const QByteArray text =
        QJsonDocument(QJsonObject{{QStringLiteral("user"), shown}}).toJson(QJsonDocument::Compact);
    const std::optional<QByteArray> frame = RemoteControlFrame::encode(text);
    if (frame.has_value() != (text.size() <= RemoteControlFrame::MAX_TEXT_BYTES))
        abort();
    (void)ChannelProtocol::liveStreamName(client->Id(), user->Id());
    (void)ChannelProtocol::cueStreamName(client->Id(), user->Id());

    ORVSession session(record);
    session.setUser(user);
    session.Events().append(QJsonObject{{QStringLiteral("Status"), QStringLiteral("Live")}});
    (void)QJsonDocument(session.Events()).toJson(QJsonDocument::Compact);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return 0;
    const QJsonValue answer =
        document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    useRecords(recordOf(answer));
    useRecords(recordOf(document.object().value(QStringLiteral("Data"))));
    return 0;
}
