#pragma once

#include "platform/rtmp/INetStream.h"
#include "platform/rtmp/IRtmpFactory.h"

#include <QString>

#include <memory>

class INetConnection;

// A cue stream: an outgoing live stream on the control connection (or another connection to the
// same media server), published to the server, that remembers the name it was last published
// under.
class NamedStream
{
public:
    NamedStream(IRtmpFactory& factory, INetConnection* connection)
        : _stream(factory.createStream(connection)), _connection(connection)
    {
    }
    NamedStream(const NamedStream&) = delete;
    NamedStream& operator=(const NamedStream&) = delete;

    // Records the name first, then publishes live under it.
    void publish(const QString& name)
    {
        _strStreamName = name;
        _stream->publish(name, QStringLiteral("live"));
    }
    void close() { _stream->close(); }

    const QString& strStreamName() const { return _strStreamName; }
    INetStream* stream() const { return _stream.get(); }
    INetConnection* connection() const { return _connection; }

private:
    std::unique_ptr<INetStream> _stream;
    INetConnection* _connection;
    QString _strStreamName;
};
