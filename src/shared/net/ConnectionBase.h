#pragma once

#include "shared/interfaces/EventDispatcher.h"
#include "shared/net/ChannelProtocol.h"

#include <QObject>
#include <QString>

#include <memory>

class INetConnection;
class INetStream;
class IRemoteSharedObject;

// What every connection to the media server holds. Empty until a subclass fills it; the
// members are released streams and shared objects first, connections last. The connection is
// the context of every signal it hears from them.
class ConnectionBase : public QObject, public EventDispatcher
{
public:
    static inline const QString& CHANNEL_PROPERTY_ACTIVE_INCOMING =
        ChannelProtocol::PROPERTY_ACTIVE_INCOMING;
    static inline const QString& CHANNEL_PROPERTY_CHANNEL_CONTROL =
        ChannelProtocol::PROPERTY_CHANNEL_CONTROL;
    static inline const QString& CHANNEL_PROPERTY_CONNECTED_USERS =
        ChannelProtocol::PROPERTY_CONNECTED_USERS;
    static inline const QString& CHANNEL_PROPERTY_KEEP_ALIVE_RECEIVER =
        ChannelProtocol::PROPERTY_KEEP_ALIVE_RECEIVER;

    ConnectionBase();
    ~ConnectionBase() override;

    // Nothing to release at this level.
    virtual void dispose();

protected:
    // Control connection: "rtmp://<region host>/Pendrake".
    std::unique_ptr<INetConnection> _ntcConnection;
    // Recordings connection (receiver mode only).
    std::unique_ptr<INetConnection> _ntcConnectionRemoteFile;
    // The live stream of the user on air, being played.
    std::unique_ptr<INetStream> _ntsStreamIncoming;
    // The recorded-file stream (receiver mode only).
    std::unique_ptr<INetStream> _ntsStreamRemoteFile;
    std::unique_ptr<IRemoteSharedObject> _rsoActiveChannel;
    std::unique_ptr<IRemoteSharedObject> _rsoChannelControl;
    std::unique_ptr<IRemoteSharedObject> _rsoRemoteControl;
};
