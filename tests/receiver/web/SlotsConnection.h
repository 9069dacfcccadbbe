/*
 * Serves tests as an in-memory receiver connection. admit() appends a slot holding a new user to
 * slots_ and then dispatches its events; the query methods read that same list, and the overrides
 * that act on a user append a line to calls. Because no operation alters a slot, a test sets the
 * slot's state, level and statusText itself and afterwards compares calls with what it expects.
 */
#pragma once

#include "receiver/events/ConnectionEvent.h"
#include "receiver/interfaces/IReceiverConnection.h"
#include "receiver/models/ChannelSlot.h"
#include "shared/interfaces/EventDispatcher.h"

#include <QJsonObject>
#include <QStringList>

// A connection with real channel slots in memory, as the control page reads them; records
// every call on it as "operation:<userId>" and changes nothing by itself.
class SlotsConnection final : public EventDispatcher, public IReceiverConnection
{
public:
    // A user in a new slot; CHANGE and NEW_CONNECTION tell the listeners.
    std::shared_ptr<ChannelSlot> admit(const QString& id, const QString& name)
    {
        auto user = std::make_shared<ORVUser>(
            QJsonObject{{QStringLiteral("Id"), id},
                        {QStringLiteral("Name"), name},
                        {QStringLiteral("OwnedBy"), QStringLiteral("client-1")}});
        auto slot = std::make_shared<ChannelSlot>();
        slot->setUsrUser(user);
        // The list is measured before the append, so the first slot gets number 1 and the second
        // gets 2.
        slot->setNumSlotID(int(slots_.size()) + 1);
        // The slot is listed before either event goes out, so a listener that reads
        // vChannelSlots() in its handler already finds the new user.
        slots_ << slot;
        dispatchEvent(Event(ConnectionEvent::CHANGE));
        dispatchEvent(ConnectionEvent(ConnectionEvent::NEW_CONNECTION, user));
        return slot;
    }

    void connect(const ORVUserPtr&, const ORVClientPtr&) override {}
    void disconnectUser(const ORVUserPtr& u) override { record("disconnectUser", u); }
    void activateOutgoingStream(const ORVUserPtr& u) override
    {
        record("activateOutgoingStream", u);
    }
    void deactivateOutgoingStream(const ORVUserPtr& u) override
    {
        record("deactivateOutgoingStream", u);
    }
    QList<std::shared_ptr<ChannelSlot>> vChannelSlots() const override { return slots_; }
    QList<ORVUserPtr> vConnectedUsers() const override
    {
        QList<ORVUserPtr> users;
        // Users come in slot order, whether or not their slot is active.
        for (const auto& slot : slots_)
            users << slot->usrUser();
        return users;
    }
    std::shared_ptr<ChannelSlot> activeChannelSlot() const override
    {
        // If several slots are active, the one admitted first wins; with none active the result is
        // an empty pointer, which callers must expect.
        for (const auto& slot : slots_) {
            if (slot->blnActive())
                return slot;
        }
        return {};
    }
    double incomingStreamActivityLevel() const override { return level; }
    void logout() override {}
    void shutDown() override {}
    void dispose() override { removeEventListeners(); }
    void activateIncomingStream(const ORVUserPtr& u) override
    {
        record("activateIncomingStream", u);
    }
    void updateSettings() override {}
    void muteUser(const ORVUserPtr& u) override { record("muteUser", u); }
    void unmuteUser(const ORVUserPtr& u) override { record("unmuteUser", u); }
    void sendMessage(const QString&) override {}
    QString status() const override { return statusText; }

    QList<std::shared_ptr<ChannelSlot>> slots_;
    QStringList calls;
    QString statusText = QStringLiteral("Waiting for incoming connection...");
    double level = 0;

private:
    void record(const char* operation, const ORVUserPtr& user)
    {
        // The user is dereferenced here, so the recording overrides must not be given a null
        // pointer.
        calls << QLatin1String(operation) + QLatin1Char(':') + user->Id();
    }
};
