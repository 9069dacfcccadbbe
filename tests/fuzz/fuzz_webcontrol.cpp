// The browser control page's WebSocket messages, as a browser (or anyone who has the key)
// may send them: each line of the input is one message, decoded and handled against three
// connected users. Whatever comes, a call is made only for a decoded request that names a
// connected user, with that user, and once; everything else is answered with a reason.
#include "receiver/interfaces/IReceiverConnection.h"
#include "receiver/web/WebControlCodec.h"
#include "receiver/web/WebControlRequestHandler.h"
#include "shared/interfaces/EventDispatcher.h"

#include <QJsonObject>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

namespace {

class Connection final : public EventDispatcher, public IReceiverConnection
{
public:
    Connection()
    {
        for (const char* id : {"57", "58", "6a1f"})
            users << std::make_shared<ORVUser>(
                QJsonObject{{QStringLiteral("Id"), QString::fromLatin1(id)}});
    }
    void connect(const ORVUserPtr&, const ORVClientPtr&) override { abort(); }
    void disconnectUser(const ORVUserPtr& u) override { note(u); }
    void activateOutgoingStream(const ORVUserPtr& u) override { note(u); }
    void deactivateOutgoingStream(const ORVUserPtr& u) override { note(u); }
    QList<std::shared_ptr<ChannelSlot>> vChannelSlots() const override { return {}; }
    QList<ORVUserPtr> vConnectedUsers() const override { return users; }
    std::shared_ptr<ChannelSlot> activeChannelSlot() const override { return {}; }
    double incomingStreamActivityLevel() const override { return 0; }
    void logout() override { abort(); }
    void shutDown() override { abort(); }
    void dispose() override { abort(); }
    void activateIncomingStream(const ORVUserPtr& u) override { note(u); }
    void updateSettings() override { abort(); }
    void muteUser(const ORVUserPtr& u) override { note(u); }
    void unmuteUser(const ORVUserPtr& u) override { note(u); }
    void sendMessage(const QString&) override { abort(); }
    QString status() const override { return {}; }

    QList<ORVUserPtr> users;
    QStringList calls;

private:
    void note(const ORVUserPtr& user)
    {
        if (!users.contains(user))
            abort();
        calls << user->Id();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const WebControlRequestHandler::Options options{(data[0] & 1) != 0};
    const QByteArray input(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    Connection connection;
    for (const QByteArray& message : input.split('\n')) {
        const qsizetype before = connection.calls.size();
        const auto decoded = WebControlCodec::decode(message);
        if (const auto* reason = std::get_if<QString>(&decoded)) {
            if (reason->isEmpty())
                abort();
            continue;
        }
        const auto& request = std::get<WebControlRequest>(decoded);
        if (request.userId.isEmpty() || WebControlCodec::actionName(request.action).isEmpty())
            abort();
        const QString error = WebControlRequestHandler::apply(&connection, request, options);
        const qsizetype made = connection.calls.size() - before;
        if (error.isEmpty() != (made == 1))
            abort();
        if (made == 1 && connection.calls.last() != request.userId)
            abort();
        // Nobody connected: no call, whatever the request.
        if (WebControlRequestHandler::apply(nullptr, request, options).isEmpty())
            abort();
        // An error reply is a text the page can show.
        if (!error.isEmpty() && WebControlCodec::encodeError(error).isEmpty())
            abort();
    }
    return 0;
}
