// Hands what a remote-control client sent to the socket's request handling, with three field
// users connected. The first byte says which requests of the input arrive on their own (one
// bit each); the rest is split into requests at newlines. Each request gets at most one reply
// or one alert, a reply is one the protocol knows, and the connection is only asked about a
// user connected under exactly the id asked for.
#include "receiver/services/RemoteControlFrame.h"
#include "receiver/services/RemoteControlRequestHandler.h"
#include "shared/interfaces/IAlertPresenter.h"
#include "tests/support/FakeReceiverConnection.h"

#include <QJsonDocument>

#include <cstdint>
#include <cstdlib>

namespace {

class CountingAlerts final : public IAlertPresenter
{
public:
    void showAlert(const AlertRequest&, const QObject*, AnswerHandler) override { ++shown; }
    std::unique_ptr<IProgressDialog> showProgress(const AlertRequest&, AnswerHandler) override
    {
        abort(); // requests never show progress
    }
    int shown = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    FakeReceiverConnection receiver;
    receiver.users = {FakeReceiverConnection::makeUser(QStringLiteral("57")),
                      FakeReceiverConnection::makeUser(QStringLiteral("58")),
                      FakeReceiverConnection::makeUser(QStringLiteral("a b"))};
    receiver.removeOnDisconnect = true;
    CountingAlerts alerts;
    RemoteControlRequestHandler handler(receiver, alerts);

    const QByteArray input(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QList<QByteArray> requests = input.split('\n');
    for (qsizetype i = 0; i < requests.size() && i < 64; ++i) {
        const QList<ORVUserPtr> before = receiver.users;
        const qsizetype calls = receiver.calls.size();
        const int alertsBefore = alerts.shown;
        int replies = 0;
        bool unsent = false;
        const bool broken = (data[0] >> (i % 8)) & 1;
        handler.handle(requests[i], [&](const QJsonObject& reply) -> std::optional<QString> {
            ++replies;
            const QString action = reply.value(QStringLiteral("action")).toString();
            if (action != QStringLiteral("get-connected-users") &&
                action != QStringLiteral("error"))
                abort();
            unsent = broken || !RemoteControlFrame::encode(
                                   QJsonDocument(reply).toJson(QJsonDocument::Compact));
            // A client that went away, or a reply too long: the failure shows as an alert.
            if (unsent)
                return QStringLiteral("not sent");
            return std::nullopt;
        });
        const int alertsShown = alerts.shown - alertsBefore;
        if (replies > 1 || alertsShown > 1 || (replies == 1 && alertsShown == 1 && !unsent))
            abort();
        for (qsizetype c = calls; c < receiver.calls.size(); ++c) {
            const QString id = receiver.calls[c].section(QLatin1Char(':'), 1);
            if (std::none_of(before.cbegin(), before.cend(),
                             [&id](const ORVUserPtr& u) { return u->Id() == id; }))
                abort();
        }
    }
    return 0;
}
