/*
 * Keeps a receiver's state in plain lists and flags, so that a screen can be shown without network
 * or media. A test changes the state with admit and removeSlot, or sends an event alone with
 * raise; the screen calls the interface methods. Cue and preview calls change the state and
 * dispatch the matching event, while others, such as muting, are only written to the list of
 * calls. State is changed before its event goes out, so a listener that reads it back finds the
 * new value.
 */
#pragma once

#include "receiver/events/ConnectionEvent.h"
#include "receiver/interfaces/IReceiverConnection.h"
#include "receiver/interfaces/IReceiverStreamControl.h"
#include "receiver/models/ChannelSlot.h"
#include "shared/interfaces/EventDispatcher.h"

#include <QJsonObject>
#include <QStringList>

#include <cmath>

// A receiver-mode connection with real channelSlots in memory, for the home screen: it records
// every call as "operation:<userId>" and raises the events a receiver raises when told to.
class FakeHomeConnection final : public EventDispatcher,
                                 public IReceiverConnection,
                                 public IReceiverStreamControl
{
public:
    // For id "7" and no name the user is called "Reporter 7".
    static ORVUserPtr makeUser(const QString& id, const QString& name = {},
                               const QString& image = {})
    {
        QJsonObject record{
            {QStringLiteral("Id"), id},
            {QStringLiteral("LegacyId"), id},
            {QStringLiteral("Name"), name.isEmpty() ? QStringLiteral("Reporter ") + id : name},
            {QStringLiteral("OwnedBy"), QStringLiteral("client-1")}};
        // Without an image the key is left out of the record altogether.
        if (!image.isEmpty())
            record.insert(QStringLiteral("Image"), image);
        return std::make_shared<ORVUser>(record);
    }

    // Admits a user into a new slot and raises NEW_CONNECTION; the first becomes active.
    std::shared_ptr<ChannelSlot> admit(const QString& id, const QString& image = {})
    {
        auto slot = std::make_shared<ChannelSlot>();
        // The slot is not in the list yet, so the count plus one makes the numbers start at 1.
        slot->setNumSlotID(static_cast<int>(channelSlots.size()) + 1);
        slot->setUsrUser(makeUser(id, {}, image));
        // Holds for a slot admitted into an empty list, so also for the first one after all others
        // were removed.
        if (channelSlots.isEmpty())
            slot->setBlnActive(true);
        channelSlots << slot;
        dispatchEvent(ConnectionEvent(ConnectionEvent::NEW_CONNECTION, slot->usrUser()));
        return slot;
    }
    void removeSlot(int index)
    {
        // The index must be valid, as takeAt does not handle one out of range. The user is kept in
        // a pointer of its own because the event still needs it after the slot is gone. No other
        // slot is made active here.
        const auto user = channelSlots.takeAt(index)->usrUser();
        // A user's cue stream goes with the user, without an event.
        cueStreams.removeAll(user->Id());
        dispatchEvent(ConnectionEvent(ConnectionEvent::DISCONNECTED, user));
    }
    void raise(const QString& type, const ORVUserPtr& user = {})
    {
        dispatchEvent(ConnectionEvent(type, user));
    }

    // Does nothing and, like shutDown and dispose, leaves no entry in calls.
    void connect(const ORVUserPtr&, const ORVClientPtr&) override {}
    void disconnectUser(const ORVUserPtr& user) override
    {
        record(QStringLiteral("disconnectUser"), user);
    }
    void activateOutgoingStream(const ORVUserPtr& user) override
    {
        record(QStringLiteral("activateOutgoingStream"), user);
        // A user is listed once however often the cue is activated, so outgoingStreamCount counts
        // users. The event is raised every time.
        if (!cueStreams.contains(user->Id()))
            cueStreams << user->Id();
        dispatchEvent(ConnectionEvent(ConnectionEvent::ACTIVATED_OUTGOING_STREAM, user));
    }
    void deactivateOutgoingStream(const ORVUserPtr& user) override
    {
        record(QStringLiteral("deactivateOutgoingStream"), user);
        cueStreams.removeAll(user->Id());
        dispatchEvent(ConnectionEvent(ConnectionEvent::DEACTIVATED_OUTGOING_STREAM, user));
    }
    QList<std::shared_ptr<ChannelSlot>> vChannelSlots() const override { return channelSlots; }
    QList<ORVUserPtr> vConnectedUsers() const override
    {
        QList<ORVUserPtr> users;
        for (const auto& slot : channelSlots)
            users << slot->usrUser();
        return users;
    }
    std::shared_ptr<ChannelSlot> activeChannelSlot() const override
    {
        // The first active slot in list order wins; with none active the result is null.
        for (const auto& slot : channelSlots)
            if (slot->blnActive())
                return slot;
        return {};
    }
    double incomingStreamActivityLevel() const override { return level; }
    void logout() override { calls << QStringLiteral("logout"); }
    void shutDown() override {}
    void dispose() override {}
    void activateIncomingStream(const ORVUserPtr& user) override
    {
        record(QStringLiteral("activateIncomingStream"), user);
    }
    void updateSettings() override { calls << QStringLiteral("updateSettings"); }
    void muteUser(const ORVUserPtr& user) override { record(QStringLiteral("muteUser"), user); }
    void unmuteUser(const ORVUserPtr& user) override { record(QStringLiteral("unmuteUser"), user); }
    void sendMessage(const QString& text) override
    {
        calls << QStringLiteral("sendMessage:") + text;
    }
    QString status() const override { return statusText; }

    void setMicMicrophone(IMicrophone* microphone) override { micMicrophone = microphone; }
    int outgoingStreamCount() const override { return int(cueStreams.size()); }
    double incomingStreamBufferTime() const override { return bufferTime; }
    void setIncomingStreamBufferTime(double seconds) override { bufferTime = seconds; }
    void sendLatencyToUser(const ORVUserPtr& user, double latency) override
    {
        // The amount is recorded too: 0.5 for user 7 gives "sendLatencyToUser:7:0.5".
        calls << QStringLiteral("sendLatencyToUser:") + user->Id() + u':' +
                     QString::number(latency);
    }
    bool canPreview() const override { return previewDevice; }
    // Previews as a receiver does, raising PREVIEW_CHANGED; the user on air is refused.
    void previewUser(const ORVUserPtr& user) override
    {
        // A null user ends the preview. It gets an entry of its own because record reads the id
        // through the pointer.
        if (user) {
            record(QStringLiteral("previewUser"), user);
            const auto active = activeChannelSlot();
            // The refused call stays recorded, but the earlier preview is kept and no event is
            // raised. Pointers are compared, not ids, so another object with the same id does not
            // count as the user on air.
            if (active && active->usrUser() == user)
                return;
        } else {
            calls << QStringLiteral("previewUser:none");
        }
        previewed = user;
        dispatchEvent(ConnectionEvent(ConnectionEvent::PREVIEW_CHANGED, user));
    }
    ORVUserPtr previewedUser() const override { return previewed; }

    // Open to tests for reading and for direct changes; unlike admit and removeSlot, changing the
    // list raises no event.
    QList<std::shared_ptr<ChannelSlot>> channelSlots;
    QStringList calls;
    // Whose cue streams go out, as a primary receiver publishes them.
    QStringList cueStreams;
    // The answer of canPreview and nothing more; previewUser does not look at it.
    bool previewDevice = true;
    ORVUserPtr previewed;
    double level = 0;
    double bufferTime = 0;
    QString statusText = QStringLiteral("Waiting for incoming connection...");
    IMicrophone* micMicrophone = nullptr;

private:
    // The user must not be null. Muting user 7 gives the entry "muteUser:7".
    void record(const QString& operation, const ORVUserPtr& user)
    {
        calls << operation + u':' + user->Id();
    }
};
