#pragma once

// A remote connection on the in-memory media server, beside the receiver's harness: tests act as
// the running receiver through the server's writes, or run a real receiver connection beside it.
#include "tests/receiver/ReceiverConnectionHarness.h"

#include "remote/events/RemoteEvent.h"
#include "remote/net/RemoteConnection.h"

class RemoteConnectionHarness : public ReceiverConnectionHarness
{
public:
    ~RemoteConnectionHarness()
    {
        if (remote)
            remote->dispose();
        remote.reset();
    }

    void createRemote()
    {
        remote = std::make_unique<RemoteConnection>(clock, factory, web);
        for (const QString& type :
             {ConnectionEvent::NEW_CONNECTION, ConnectionEvent::DISCONNECTED,
              ConnectionEvent::ACTIVATED_OUTGOING_STREAM,
              ConnectionEvent::DEACTIVATED_OUTGOING_STREAM, ConnectionEvent::LOGGED_OUT,
              ConnectionEvent::SHUT_DOWN, RemoteEvent::NO_RECEIVER}) {
            remote->addEventListener(type, [this](const Event& event) {
                const auto* ce = event.as<ConnectionEvent>();
                QString entry = event.type();
                if (ce && ce->user())
                    entry += u' ' + ce->user()->Id();
                remoteEvents.append(entry);
            });
        }
        remote->addEventListener(ConnectionEvent::STATUS_CHANGE,
                                 [this](const Event&) { remoteStatuses.append(remote->status()); });
    }

    void connectRemote()
    {
        if (!client)
            makeAccount();
        remote->connect(user, client);
        server.settle();
    }

    // Ids of the remote's users and the numbers of their slots, in slot order: "57:1".
    QStringList remoteSlots() const
    {
        QStringList found;
        for (const auto& slot : remote->vChannelSlots())
            found.append(slot->usrUser()->Id() + u':' + QString::number(slot->numSlotID()));
        return found;
    }
    std::shared_ptr<ChannelSlot> remoteSlot(const QString& id) const
    {
        for (const auto& slot : remote->vChannelSlots()) {
            if (slot->usrUser()->Id() == id)
                return slot;
        }
        return {};
    }

    // The users the web API was asked for, in the order asked: legacy ids by search, raw ids
    // by path.
    QStringList userRequests()
    {
        QStringList ids;
        for (const FakeWebApi::Call& call : web.calls) {
            if (call.model != u"user"_qs)
                continue;
            ids.append(call.operation == u"findOne"_qs
                           ? call.identifier
                           : call.params.value(u"LegacyId"_qs).toVariant().toString());
        }
        return ids;
    }

    // Waits until the web API has answered count lookups (found or failed) from now.
    std::function<bool()> lookupsDone(int count)
    {
        const int start = web.delivered;
        return [this, start, count] { return web.delivered >= start + count; };
    }

    // The next answers wait until released; releasing them all lets later ones go at once.
    void holdAnswers() { web.holdAnswers(true); }
    void releaseAnswers()
    {
        web.holdAnswers(false);
        web.releaseHeldAnswers();
    }

    bool waitForRemote(const QString& entry)
    {
        return waitFor([&] { return remoteEvents.contains(entry); });
    }

    // What the remote wrote, as "<property>=<value>"; by default only what others were told of.
    QStringList remoteWrites(bool withUnchanged = false) const
    {
        QStringList found;
        for (const FakeMediaServer::Write& w : server.writes()) {
            if (!w.byField && (withUnchanged || !w.unchanged))
                found.append(w.key + u'=' + w.value.toString());
        }
        return found;
    }

    std::unique_ptr<RemoteConnection> remote;
    QStringList remoteEvents;
    QStringList remoteStatuses;
};
