#pragma once

#include "receiver/events/ConnectionEvent.h"
#include "receiver/interfaces/IReceiverConnection.h"
#include "receiver/models/ChannelSlot.h"
#include "receiver/net/NamedStream.h"
#include "shared/net/ChannelProtocol.h"
#include "shared/net/ConnectionBase.h"
#include "shared/net/ORVSession.h"

#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class Clock;
class IRtmpFactory;
class IWebApi;
class Timer;

Q_DECLARE_LOGGING_CATEGORY(lcReceiverConnection)

// What the receiver's and the remote's connections share: the control connection, the lists of
// users and slots, the writes both may make (on air, cue list, REMOVE, messages), the live delay
// of the incoming stream, mute and unmute.
class ReceiverConnectionBase : public ConnectionBase, public IReceiverConnection
{
public:
    static inline const QString& MESSAGE_FROM_RECEIVER =
        ChannelProtocol::PROPERTY_MESSAGE_FROM_RECEIVER;
    static constexpr qint64 LIVE_DELAY_INTERVAL_MS = 50;

    ReceiverConnectionBase(Clock& clock, IRtmpFactory& rtmp);
    ~ReceiverConnectionBase() override;

    void connect(const ORVUserPtr& user, const ORVClientPtr& client) override;
    void disconnectUser(const ORVUserPtr& user) override;
    void activateOutgoingStream(const ORVUserPtr& user) override;
    void deactivateOutgoingStream(const ORVUserPtr& user) override;
    QList<std::shared_ptr<ChannelSlot>> vChannelSlots() const override { return _vChannelSlots; }
    QList<ORVUserPtr> vConnectedUsers() const override { return _vConnectedUsers; }
    std::shared_ptr<ChannelSlot> activeChannelSlot() const override;
    double incomingStreamActivityLevel() const override;
    void logout() override;
    void shutDown() override;
    void dispose() override;
    void activateIncomingStream(const ORVUserPtr& user) override;
    void updateSettings() override;
    void muteUser(const ORVUserPtr& user) override;
    void unmuteUser(const ORVUserPtr& user) override;
    void sendMessage(const QString& text) override;
    QString status() const override { return _status; }

    // Connects the existing control connection again to the same address.
    void reconnect();

protected:
    virtual void onNetStatusControl(const QString& code, const QVariantMap& info);
    // Calls of the server on this connection ("onBWDone", "onMetaData", "onPlayStatus").
    void onServerCall(const QString& name, const QVariantList& args);

    bool addUser(const ORVUserPtr& user);
    void removeUser(const ORVUserPtr& user);
    std::shared_ptr<ChannelSlot> createChannelSlot(const ORVUserPtr& user);
    void activateChannelSlot(const std::shared_ptr<ChannelSlot>& slot);
    // Takes the stream out of the list and hands it to the caller, no longer heard.
    std::unique_ptr<NamedStream> removeOutgoingStream(NamedStream* stream);
    void startLiveDelayTimer();
    void updateStatus(const QString& text);

    // At every live-delay tick, after the delays.
    virtual void afterLiveDelayTick() {}
    // The web API through which slots keep their session logs; none in remote mode.
    virtual IWebApi* slotWebApi() { return nullptr; }

    void raise(const QString& type, const ORVUserPtr& user = {});
    void raisePlain(const QString& type);
    // Stops hearing the signals of an object this connection owns.
    void stopListening(const QObject* sender);
    // Of every connection, stream and shared object held here: no signal of theirs reaches a
    // connection that is disposed or being destroyed.
    void stopListeningToAll();

    // The value of "strActiveIncoming"; none before the active-channel object is joined.
    QVariant activeIncoming() const;
    bool isActiveIncoming(const ORVUserPtr& user) const;
    // The incoming stream has received audio not yet heard.
    bool incomingAudioArrives() const;
    QString clientId() const;
    QString suffixOf(const ORVUserPtr& user) const;
    std::shared_ptr<ChannelSlot> slotOf(const QString& userId) const;
    QStringList connectedUserIds() const;

    static void writeProperty(IRemoteSharedObject* object, const QString& key,
                              const QVariant& value);

    Clock& _clock;
    IRtmpFactory& _rtmp;
    QString _strControlUrl;

    QString _strIncomingStreamSuffix;
    ORVClientPtr _client;
    QString _status;
    ORVSessionPtr _session;
    ORVUserPtr _user;
    double _incomingStreamBufferTime = 0;
    QStringList _colActiveOutgoing;
    std::unique_ptr<Timer> _tmrLiveDelay;
    QList<std::shared_ptr<ChannelSlot>> _vChannelSlots;
    QList<ORVUserPtr> _vConnectedUsers;
    std::vector<std::unique_ptr<NamedStream>> _vOutgoingStreams;

private:
    void onLiveDelayTick();

    bool _liveDelayListening = false;
};
