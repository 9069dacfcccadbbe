#pragma once

#include "shared/interfaces/IEventDispatcher.h"
#include "shared/net/ORVClient.h"
#include "shared/net/ORVUser.h"

#include <QList>
#include <QString>

#include <memory>

class ChannelSlot;

// A connection to the media server, as the screens, the socket remote control and the shell
// see it. Implemented by the receiver's and the remote's connections.
class IReceiverConnection : public virtual IEventDispatcher
{
public:
    ~IReceiverConnection() override = default;

    // Opens the control connection once; a second call does nothing.
    virtual void connect(const ORVUserPtr& user, const ORVClientPtr& client) = 0;
    // Asks the user to leave; the removal follows the notification.
    virtual void disconnectUser(const ORVUserPtr& user) = 0;
    virtual void activateOutgoingStream(const ORVUserPtr& user) = 0;
    virtual void deactivateOutgoingStream(const ORVUserPtr& user) = 0;
    // In admission order.
    virtual QList<std::shared_ptr<ChannelSlot>> vChannelSlots() const = 0;
    // In admission order.
    virtual QList<ORVUserPtr> vConnectedUsers() const = 0;
    // The slot of the user on air; none before the channels are joined.
    virtual std::shared_ptr<ChannelSlot> activeChannelSlot() const = 0;
    // The on-air user's microphone level while that user's audio arrives; 0 before the
    // channels are joined, with nobody on air and while no audio arrives; NaN while the field
    // client has given none.
    virtual double incomingStreamActivityLevel() const = 0;
    // Ends with ConnectionEvent::LOGGED_OUT.
    virtual void logout() = 0;
    // Ends with ConnectionEvent::SHUT_DOWN.
    virtual void shutDown() = 0;
    // Whether a logout or shutdown removes the connected users first.
    virtual bool removesUsersOnLeaving() const { return true; }
    // Stops the timers and drops the listeners.
    virtual void dispose() = 0;
    // Puts the user on air.
    virtual void activateIncomingStream(const ORVUserPtr& user) = 0;
    // Re-reads the preferences that drive timers.
    virtual void updateSettings() = 0;
    virtual void muteUser(const ORVUserPtr& user) = 0;
    virtual void unmuteUser(const ORVUserPtr& user) = 0;
    // Does nothing before the channel-control object is joined.
    virtual void sendMessage(const QString& text) = 0;
    virtual QString status() const = 0;
};
