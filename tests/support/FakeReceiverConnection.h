#pragma once

// Header only: the support library does not link the receiver library; tests that use this
// fake do.

#include "receiver/events/ConnectionEvent.h"
#include "receiver/interfaces/IReceiverConnection.h"
#include "receiver/models/ChannelSlot.h"
#include "shared/interfaces/EventDispatcher.h"

#include <QJsonObject>
#include <QStringList>

#include <stdexcept>

// A connection that keeps its users in memory, records every call as "operation:<userId>"
// and raises the events a receiver would: a cue switched on or off, logout and shutdown.
// Users admitted in a slot also have a channel slot, as the rows and the control page read
// them; the slots change only when the test changes them.
class FakeReceiverConnection final : public EventDispatcher, public IReceiverConnection
{
public:
    static ORVUserPtr makeUser(const QString& id, const QString& name = {})
    {
        return std::make_shared<ORVUser>(QJsonObject{
            {QStringLiteral("Id"), QStringLiteral("raw-") + id},
            {QStringLiteral("LegacyId"), id},
            {QStringLiteral("Name"), name.isEmpty() ? QStringLiteral("User ") + id : name},
            {QStringLiteral("OwnedBy"), QStringLiteral("client-1")}});
    }

    // Adds a user as an admission does and raises NEW_CONNECTION.
    void admit(const ORVUserPtr& user)
    {
        users << user;
        dispatchEvent(ConnectionEvent(ConnectionEvent::NEW_CONNECTION, user));
    }
    // Removes a user as a completed removal does and raises DISCONNECTED.
    void remove(const ORVUserPtr& user)
    {
        users.removeAll(user);
        channelSlots.removeIf([&user](const auto& slot) { return slot->usrUser() == user; });
        cueOn.removeAll(user->Id());
        dispatchEvent(ConnectionEvent(ConnectionEvent::DISCONNECTED, user));
    }
    // A user in a new slot, numbered after the others, as the control page reads it; CHANGE
    // and NEW_CONNECTION tell the listeners.
    std::shared_ptr<ChannelSlot> admitInSlot(const QString& id, const QString& name)
    {
        auto user = std::make_shared<ORVUser>(
            QJsonObject{{QStringLiteral("Id"), id},
                        {QStringLiteral("Name"), name},
                        {QStringLiteral("OwnedBy"), QStringLiteral("client-1")}});
        auto slot = std::make_shared<ChannelSlot>();
        slot->setUsrUser(user);
        slot->setNumSlotID(int(channelSlots.size()) + 1);
        channelSlots << slot;
        users << user;
        dispatchEvent(Event(ConnectionEvent::CHANGE));
        dispatchEvent(ConnectionEvent(ConnectionEvent::NEW_CONNECTION, user));
        return slot;
    }
    void raise(const QString& type, const ORVUserPtr& user = {})
    {
        dispatchEvent(ConnectionEvent(type, user));
    }

    void connect(const ORVUserPtr& user, const ORVClientPtr& client) override
    {
        note(QStringLiteral("connect:") + user->Id());
        connectedClient = client;
    }
    void disconnectUser(const ORVUserPtr& user) override
    {
        record(QStringLiteral("disconnectUser"), user);
        if (removeOnDisconnect)
            remove(user);
    }
    void activateOutgoingStream(const ORVUserPtr& user) override
    {
        record(QStringLiteral("activateOutgoingStream"), user);
        if (cueOn.contains(user->Id()))
            return;
        cueOn << user->Id();
        dispatchEvent(ConnectionEvent(ConnectionEvent::ACTIVATED_OUTGOING_STREAM, user));
    }
    void deactivateOutgoingStream(const ORVUserPtr& user) override
    {
        record(QStringLiteral("deactivateOutgoingStream"), user);
        if (cueOn.removeAll(user->Id()) > 0)
            dispatchEvent(ConnectionEvent(ConnectionEvent::DEACTIVATED_OUTGOING_STREAM, user));
    }
    QList<std::shared_ptr<ChannelSlot>> vChannelSlots() const override { return channelSlots; }
    QList<ORVUserPtr> vConnectedUsers() const override { return users; }
    std::shared_ptr<ChannelSlot> activeChannelSlot() const override
    {
        for (const auto& slot : channelSlots) {
            if (slot->blnActive())
                return slot;
        }
        return {};
    }
    double incomingStreamActivityLevel() const override { return level; }
    void logout() override
    {
        note(QStringLiteral("logout"));
        if (!holdLogout)
            dispatchEvent(ConnectionEvent(ConnectionEvent::LOGGED_OUT));
    }
    void shutDown() override
    {
        note(QStringLiteral("shutDown"));
        if (!holdShutDown)
            dispatchEvent(ConnectionEvent(ConnectionEvent::SHUT_DOWN));
    }
    void dispose() override
    {
        note(QStringLiteral("dispose"));
        removeEventListeners();
    }
    void activateIncomingStream(const ORVUserPtr& user) override
    {
        record(QStringLiteral("activateIncomingStream"), user);
    }
    void updateSettings() override {}
    void muteUser(const ORVUserPtr& user) override { record(QStringLiteral("muteUser"), user); }
    void unmuteUser(const ORVUserPtr& user) override { record(QStringLiteral("unmuteUser"), user); }
    void sendMessage(const QString& text) override { note(QStringLiteral("sendMessage:") + text); }
    QString status() const override { return statusText; }

    QList<ORVUserPtr> users;
    QList<std::shared_ptr<ChannelSlot>> channelSlots; // of the users admitted in a slot
    QString statusText;
    double level = 0;               // the incoming meter's
    QStringList cueOn;              // ids of the users whose cue is on
    QStringList calls;              // "operation:<userId>" in call order
    QStringList* journal = nullptr; // also gets every call; outlives the fake
    QString failingOperation;       // this operation throws std::runtime_error
    bool removeOnDisconnect = false;
    bool holdLogout = false;   // LOGGED_OUT waits for raise()
    bool holdShutDown = false; // SHUT_DOWN waits for raise()
    ORVClientPtr connectedClient;

private:
    void note(const QString& call)
    {
        calls << call;
        if (journal)
            *journal << call;
    }
    void record(const QString& operation, const ORVUserPtr& user)
    {
        note(operation + QLatin1Char(':') + user->Id());
        if (operation == failingOperation)
            throw std::runtime_error(operation.toStdString() + " failed");
    }
};
