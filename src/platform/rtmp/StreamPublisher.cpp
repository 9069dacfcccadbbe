#include "StreamPublisher.h"

#include "IAudioTagSource.h"
#include "RtmpMessage.h"

StreamPublisher::StreamPublisher(Sender sender, QObject* parent)
    : QObject(parent), _send(std::move(sender))
{
}

StreamPublisher::~StreamPublisher()
{
    attach(nullptr);
}

void StreamPublisher::attach(IAudioTagSource* source)
{
    if (source == _source)
        return;
    if (_source) {
        _source->disconnect(this);
        if (_consuming)
            _source->removeTagConsumer();
    }
    _consuming = false;
    _source = source;
    if (_source)
        QObject::connect(_source, &IAudioTagSource::audioTag, this, &StreamPublisher::onTag);
    updateConsumer();
}

void StreamPublisher::setStream(quint32 streamId)
{
    if (streamId != _streamId) {
        _haveFirst = false;
        _accepted = false;
    }
    _streamId = streamId;
    updateConsumer();
}

void StreamPublisher::updateConsumer()
{
    const bool wanted = _source && _streamId != 0;
    if (!_source)
        _consuming = false; // a source that went away counts no consumers
    if (wanted == _consuming)
        return;
    _consuming = wanted;
    if (wanted)
        _source->addTagConsumer();
    else
        _source->removeTagConsumer();
}

void StreamPublisher::onTag(quint32 timestampMs, const QByteArray& body)
{
    if (!_consuming || !_accepted || body.isEmpty())
        return;
    if (!_haveFirst) {
        _haveFirst = true;
        _first = timestampMs;
        _last = 0;
    }
    quint32 timestamp = timestampMs - _first;
    if (qint32(timestamp - _last) < 0)
        timestamp = _last;
    _last = timestamp;
    RtmpMessage message;
    message.typeId = RtmpMessage::Audio;
    message.streamId = _streamId;
    message.timestamp = timestamp;
    message.body = body;
    _send(message);
}
