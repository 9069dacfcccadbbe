/*
 * Plays a recorded file to one stream in real time. start() sends the opening statuses, metadata
 * and codec set-up, then notes the start time and fetches the first tag. From there the timer
 * drives tick(), which sends the tags that are due, keeps one tag read ahead in _next, and calls
 * finish() once when none is left and the time is up.
 */
#include "RecordedPlayback.h"

#include "sandbox/server/ServerSession.h"

#include "platform/rtmp/UserControl.h"
#include "platform/time/Clock.h"

using namespace Qt::Literals::StringLiterals;

RecordedPlayback::RecordedPlayback(ServerStream& stream, std::unique_ptr<RecordedFileReader> reader,
                                   Clock& clock)
    : _stream(stream), _reader(std::move(reader)), _clock(clock), _timer(clock.createTimer(TICK_MS))
{
    _timer->setCallback([this] { tick(); });
}

RecordedPlayback::~RecordedPlayback() = default;

void RecordedPlayback::start()
{
    ServerSession& session = _stream.session();
    const quint32 id = _stream.id();
    const QString name = _stream.name();
    session.sendUserControl(UserControl{UserControl::StreamIsRecorded, id, 0});
    session.sendUserControl(UserControl::streamBegin(id));
    session.sendStatus(id, u"NetStream.Play.Reset"_s, u"status"_s,
                       u"Playing and resetting "_s + name + u'.');
    session.sendStatus(id, u"NetStream.Play.Start"_s, u"status"_s,
                       u"Started playing "_s + name + u'.');
    session.sendData(id, u"|RtmpSampleAccess"_s,
                     {AmfValue::boolean(true), AmfValue::boolean(true)});
    QList<AmfMember> members;
    const QVariantMap meta = _reader->metaData();
    for (auto it = meta.cbegin(); it != meta.cend(); ++it)
        members.append({it.key(), AmfValue::fromVariant(it.value())});
    session.sendData(id, u"onMetaData"_s, {AmfValue::anonymousObject(members)});
    // The set-up goes out before any audio tag, since AAC data cannot be decoded without it.
    if (const QByteArray header = _reader->sequenceHeader(); !header.isEmpty())
        session.sendAudio(id, 0, header);
    _startedAt = _clock.monotonicMs();
    _next = _reader->next();
    _timer->start();
    // The first stretch of audio is sent at once instead of one timer period later.
    tick();
}

void RecordedPlayback::tick()
{
    if (_finished)
        return;
    const qint64 elapsed = _clock.monotonicMs() - _startedAt;
    // Audio is sent ahead of time by the client's buffer length, kept within bounds. With a lead
    // of 1000 ms, a tick at 500 ms sends the tags up to 1500 ms.
    const quint32 lead = qBound(MIN_LEAD_MS, _stream.bufferLengthMs(), MAX_LEAD_MS);
    ServerSession& session = _stream.session();
    while (_next && _next->timestampMs <= elapsed + lead) {
        // Tags are used up even while audio is switched off, so it resumes at the current position
        // and not where it stopped.
        if (_stream.receivesAudio())
            session.sendAudio(_stream.id(), _next->timestampMs, _next->body);
        _lastTimestamp = _next->timestampMs;
        ++_tagsSent;
        _next = _reader->next();
    }
    // The end comes when the player has had time to hear the last of it.
    if (!_next && elapsed >= qint64(_lastTimestamp))
        finish();
}

void RecordedPlayback::finish()
{
    _finished = true;
    _timer->stop();
    ServerSession& session = _stream.session();
    const quint32 id = _stream.id();
    // A read error also ends the tags; the failure is reported first, and the usual closing
    // messages still follow.
    if (!_reader->errorString().isEmpty())
        session.sendStatus(id, u"NetStream.Play.Failed"_s, u"error"_s, _reader->errorString());
    session.sendUserControl(UserControl::streamEof(id));
    session.sendStatus(id, u"NetStream.Play.Stop"_s, u"status"_s,
                       u"Stopped playing "_s + _stream.name() + u'.');
    session.sendData(
        id, u"onPlayStatus"_s,
        {AmfValue::anonymousObject({{u"level"_s, AmfValue::string(u"status"_s)},
                                    {u"code"_s, AmfValue::string(u"NetStream.Play.Complete"_s)}})});
    session.sendStatus(id, u"NetStream.Buffer.Empty"_s, u"status"_s,
                       u"Playback of "_s + _stream.name() + u" has ended."_s);
}
