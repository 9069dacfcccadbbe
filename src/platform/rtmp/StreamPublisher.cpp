#include "StreamPublisher.h"

#include "CommandCodec.h"
#include "IAudioTagSource.h"
#include "RtmpMessage.h"

namespace {

// What players learn of the stream before its audio (FLV specification, onMetaData),
// read from the first tag's header byte.
RtmpMessage metadataFor(quint8 header, quint32 streamId)
{
    const int format = header >> 4;
    static constexpr double RATES[] = {5512, 11025, 22050, 44100};
    double rate = RATES[(header >> 2) & 3];
    if (format == 4 || format == 11)
        rate = 16000;
    else if (format == 5 || format == 7 || format == 8)
        rate = 8000;
    AmfArray properties;
    properties.associative = {
        {QStringLiteral("audiocodecid"), AmfValue::number(format)},
        {QStringLiteral("audiosamplerate"), AmfValue::number(rate)},
        {QStringLiteral("audiosamplesize"), AmfValue::number(header & 2 ? 16 : 8)},
        {QStringLiteral("stereo"), AmfValue::boolean(header & 1)},
    };
    return CommandCodec::encodeData(
        QStringLiteral("@setDataFrame"),
        {AmfValue::string(QStringLiteral("onMetaData")), AmfValue::array(properties)}, false,
        streamId);
}

} // namespace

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
        _send(metadataFor(quint8(body[0]), _streamId));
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
