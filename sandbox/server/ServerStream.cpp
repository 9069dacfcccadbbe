/*
 * Forwards the events of a live stream that this stream plays to the client, through the session
 * and tagged with this stream's id.
 */
#include "ServerStream.h"

#include "ServerSession.h"

using namespace Qt::Literals::StringLiterals;

void ServerStream::livePublishStarted(const QString& name)
{
    _session.sendStatus(_id, u"NetStream.Play.PublishNotify"_s, u"status"_s,
                        name + u" is now published."_s);
}

void ServerStream::livePublishStopped(const QString& name)
{
    _session.sendStatus(_id, u"NetStream.Play.UnpublishNotify"_s, u"status"_s,
                        name + u" is now unpublished."_s);
}

void ServerStream::liveAudio(quint32 timestampMs, const QByteArray& body)
{
    // Audio is dropped here while the client has it switched off; data messages still go out.
    if (_receiveAudio)
        _session.sendAudio(_id, timestampMs, body);
}

void ServerStream::liveData(quint32 timestampMs, const QByteArray& amf0Body)
{
    _session.sendRawData(_id, timestampMs, amf0Body);
}
