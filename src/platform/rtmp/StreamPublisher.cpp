/*
 * Forwards the audio tags of a source as RTMP messages through the sender it was given. attach and
 * setStream may come in either order; each ends in updateConsumer, which registers with the source
 * only while there is both a source and a non-zero stream id. onTag then drops tags until the
 * stream is accepted, and sends metadata ahead of the first one it lets through.
 */
#include "StreamPublisher.h"

#include "CommandCodec.h"
#include "FlvAudioHeader.h"
#include "IAudioTagSource.h"
#include "RtmpMessage.h"

namespace {

// What players learn of the stream before its audio (FLV specification, onMetaData),
// read from the first tag's header byte. AAC takes its rate from its sequence header, so the
// metadata names the rate the bits say.
RtmpMessage metadataFor(FlvAudioHeader header, quint32 streamId)
{
    const int rate = header.sampleRate() != 0 ? header.sampleRate() : header.codedRate();
    AmfArray properties;
    properties.associative = {
        {QStringLiteral("audiocodecid"), AmfValue::number(header.format())},
        {QStringLiteral("audiosamplerate"), AmfValue::number(rate)},
        {QStringLiteral("audiosamplesize"), AmfValue::number(header.sixteenBit() ? 16 : 8)},
        {QStringLiteral("stereo"), AmfValue::boolean(header.stereo())},
    };
    return CommandCodec::encodeData(
        QStringLiteral("@setDataFrame"),
        {AmfValue::string(QStringLiteral("onMetaData")), AmfValue::array(properties)}, false,
        streamId);
}

// An AAC tag has its packet type in the second byte, and 0 marks the sequence header that decoders
// need before any frame.
bool isAacSequenceHeader(const QByteArray& body)
{
    return body.size() >= 2 && FlvAudioHeader(quint8(body[0])).format() == FlvAudioHeader::Aac &&
           body[1] == 0;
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
    // Cleared before the switch so that updateConsumer registers anew with the new source.
    _consuming = false;
    _source = source;
    if (_source)
        QObject::connect(_source, &IAudioTagSource::audioTag, this, &StreamPublisher::onTag);
    updateConsumer();
}

void StreamPublisher::setStream(quint32 streamId)
{
    if (streamId != _streamId) {
        // A new stream id needs its own metadata and time zero.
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
    // Without a source both flags are false here, so _source is not dereferenced below.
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
    const bool sequenceHeader = isAacSequenceHeader(body);
    // Kept even while tags are dropped, so that a stream accepted later can still start with it.
    if (sequenceHeader)
        _aacSequenceHeader = body;
    if (!_consuming || !_accepted || body.isEmpty())
        return;
    const FlvAudioHeader header(static_cast<quint8>(body[0]));
    if (!_haveFirst) {
        _haveFirst = true;
        _first = timestampMs;
        _last = 0;
        _send(metadataFor(header, _streamId));
        if (!sequenceHeader && header.format() == FlvAudioHeader::Aac &&
            !_aacSequenceHeader.isEmpty())
            sendAudio(0, _aacSequenceHeader);
    }
    // Unsigned subtraction survives a clock wrap: first 0xFFFFFFF0 and now 0x10 give 32. A tag
    // behind the last one, say 30 after 40, is sent as 40, so time never runs backwards.
    quint32 timestamp = timestampMs - _first;
    if (qint32(timestamp - _last) < 0)
        timestamp = _last;
    _last = timestamp;
    sendAudio(timestamp, body);
}

void StreamPublisher::sendAudio(quint32 timestamp, const QByteArray& body)
{
    RtmpMessage message;
    message.typeId = RtmpMessage::Audio;
    message.streamId = _streamId;
    message.timestamp = timestamp;
    message.body = body;
    _send(message);
}
