#pragma once

#include "platform/rtmp/INetStream.h"
#include "platform/rtmp/IRtmpFactory.h"

#include <QString>

#include <memory>

class INetConnection;

// A cue stream: an outgoing live stream on the control connection, published to the media
// server, that remembers the name it was last published under.
class NamedStream
{
public:
    NamedStream(IRtmpFactory& factory, INetConnection* connection)
        : _stream(factory.createStream(connection))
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

private:
    std::unique_ptr<INetStream> _stream;
    QString _strStreamName;
};
