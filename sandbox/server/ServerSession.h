#pragma once

#include "ServerStream.h"

#include "sandbox/media/ISharedObjectParty.h"

#include "platform/rtmp/AmfValue.h"
#include "platform/rtmp/ChunkReader.h"
#include "platform/rtmp/SharedObjectMessage.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>

class Clock;
class QObject;
class RtmpApplication;
class RtmpSession;
class TcpConnection;
class Timer;
struct RtmpCommand;
struct RtmpMessage;
struct UserControl;

// One client of the media server: handshake and chunk stream (RtmpSession), the connect
// exchange, stream commands and the messages of its streams, handed to its application.
// Anything that breaks the protocol ends this client only.
class ServerSession final : public ISharedObjectParty
{
public:
    struct Settings
    {
        ChunkReader::Limits chunkLimits{};
        int maxStreams = 32;
        qint64 connectTimeoutMs = 10000;
        quint32 chunkSize = 4096;
        quint32 window = 2500000;
        // A player this far behind loses audio instead of piling it up here...
        qint64 audioBacklogBytes = 1024 * 1024;
        // ...and a client this far behind is let go.
        qint64 maxBacklogBytes = 16 * 1024 * 1024;
    };
    // Finds the application a client asks for by its "app" path; null when there is none.
    using ApplicationLookup = std::function<RtmpApplication*(const QString& app)>;
    using Log = std::function<void(const QString& line)>;
    // Called once when the client is gone for good; may come from inside our own handlers, so
    // the owner deletes the session later.
    using Finished = std::function<void(ServerSession* session)>;

    // Chunk streams of what we send.
    static constexpr quint32 CONTROL_CHUNK_STREAM = 2;
    static constexpr quint32 COMMAND_CHUNK_STREAM = 3;
    static constexpr quint32 STREAM_CHUNK_STREAM = 5;
    static constexpr quint32 AUDIO_CHUNK_STREAM = 6;

    ServerSession(quint64 id, std::unique_ptr<TcpConnection> connection, Clock& clock,
                  Settings settings, ApplicationLookup lookup, Log log, Finished finished);
    ~ServerSession() override;
    ServerSession(const ServerSession&) = delete;
    ServerSession& operator=(const ServerSession&) = delete;

    quint64 id() const { return _id; }
    // Audio messages not sent because the client fell behind.
    quint64 droppedAudio() const { return _droppedAudio; }
    QString peer() const { return _peer; }
    bool usesAmf3() const { return _amf3; }
    bool isConnected() const { return _application != nullptr; }
    RtmpApplication* application() const { return _application; }
    QList<ServerStream*> streams() const;

    void sendStatus(quint32 streamId, const QString& code, const QString& level,
                    const QString& description = {}, const QList<AmfMember>& extra = {});
    void sendCommand(quint32 streamId, const RtmpCommand& command);
    void sendData(quint32 streamId, const QString& name, const QList<AmfValue>& values,
                  quint32 timestamp = 0);
    // A data message already in AMF0 form (relayed metadata).
    void sendRawData(quint32 streamId, quint32 timestamp, const QByteArray& amf0Body);
    void sendAudio(quint32 streamId, quint32 timestamp, const QByteArray& body);
    void sendUserControl(const UserControl& event);
    void deliverSharedObjectMessage(const SharedObjectMessage& message) override;

    // Ends the connection in order (what was sent still goes out); the application lets go of
    // the client from the event loop, or when the session is destroyed.
    void end(const QString& reason);

private:
    void onData();
    void onMessage(const RtmpMessage& message);
    void onCommand(const RtmpCommand& command, quint32 streamId);
    void onConnect(const RtmpCommand& command);
    void onStreamCommand(const RtmpCommand& command, ServerStream* stream);
    void onDataMessage(const RtmpCommand& data, ServerStream* stream);
    void reply(const RtmpCommand& request, const AmfValue& commandObject,
               const QList<AmfValue>& arguments = {}, bool error = false);
    void send(const RtmpMessage& message, quint32 chunkStream);
    void stopStream(ServerStream* stream);
    void onIdle();
    void teardown();
    void finish();
    ServerStream* stream(quint32 id) const;

    quint64 _id;
    std::unique_ptr<TcpConnection> _connection;
    Clock& _clock;
    Settings _settings;
    ApplicationLookup _lookup;
    Log _log;
    Finished _finished;
    QString _peer;
    std::unique_ptr<RtmpSession> _rtmp;
    std::unique_ptr<Timer> _connectTimer;
    std::unique_ptr<Timer> _idleTimer;
    RtmpApplication* _application = nullptr;
    bool _amf3 = false;
    // Shared-object values go back to the client in the form it writes them.
    SharedObjectValueForm _valueForm = SharedObjectValueForm::Amf0;
    qint64 _idleMs = 0;
    bool _ending = false;
    bool _tornDown = false;
    bool _finishedCalled = false;
    quint32 _nextStreamId = 1;
    quint64 _droppedAudio = 0;
    std::map<quint32, std::unique_ptr<ServerStream>> _streams;
    std::unique_ptr<QObject> _context;
};
