/*
 * Plays recorded files to clients and refuses publishing and shared objects. A requested name is
 * resolved against the folder, opened by a reader and handed to a playback object that is attached
 * to the stream. That attachment is the only playback state: stop removes it, and isBusy looks at
 * it to tell whether a silent client is still listening.
 */
#include "RecordingsApplication.h"

#include "ServerSession.h"
#include "ServerStream.h"

#include "sandbox/recordings/RecordedPlayback.h"
#include "sandbox/recordings/RecordingPath.h"

#include "platform/rtmp/SharedObjectMessage.h"
#include "shared/net/ChannelProtocol.h"

using namespace Qt::Literals::StringLiterals;

RecordingsApplication::RecordingsApplication(QString folder, Clock& clock, qint64 idleTimeoutMs,
                                             Log log)
    : _folder(std::move(folder)), _clock(clock), _idleTimeoutMs(idleTimeoutMs), _log(std::move(log))
{
}

QString RecordingsApplication::name() const
{
    return ChannelProtocol::RECORDINGS_APPLICATION;
}

bool RecordingsApplication::accept(ServerSession&)
{
    return true;
}

void RecordingsApplication::sessionEnded(ServerSession& session)
{
    for (ServerStream* stream : session.streams())
        stop(*stream);
}

void RecordingsApplication::play(ServerStream& stream, const QString& name)
{
    ServerSession& session = stream.session();
    const std::optional<QString> path = RecordingPath::resolve(_folder, name);
    auto reader = std::make_unique<RecordedFileReader>();
    // The path is tested first, so an unresolved name never reaches the reader. The log line below
    // adds the reader's error only when there was a path to open.
    if (!path || !reader->open(*path)) {
        session.sendStatus(stream.id(), u"NetStream.Play.StreamNotFound"_s, u"error"_s,
                           u"Failed to play %1; stream not found."_s.arg(name.left(256)));
        if (_log)
            _log(u"recordings: no playable file for \"%1\"%2"_s.arg(
                name.left(256), path ? u" ("_s + reader->errorString() + u')' : QString()));
        return;
    }
    stream.setMode(ServerStream::Mode::Playing, name);
    auto playback = std::make_unique<RecordedPlayback>(stream, std::move(reader), _clock);
    // The stream takes ownership of the playback, so a plain pointer is kept for the start call.
    // Starting comes last, when the mode and the attachment are already in place.
    RecordedPlayback* raw = playback.get();
    stream.setAttachment(std::move(playback));
    if (_log)
        _log(u"recordings: plays \"%1\""_s.arg(name));
    raw->start();
}

void RecordingsApplication::publish(ServerStream& stream, const QString& name, const QString&)
{
    // Recordings are only played here.
    stream.session().sendStatus(stream.id(), u"NetStream.Publish.BadName"_s, u"error"_s,
                                name.left(256) + u" cannot be published here."_s);
}

void RecordingsApplication::stop(ServerStream& stream)
{
    // Letting go of the attachment ends the stream's hold on the playback and its open file.
    stream.setAttachment(nullptr);
    stream.setMode(ServerStream::Mode::Idle);
}

void RecordingsApplication::sharedObject(ServerSession& session, const SharedObjectMessage& message)
{
    // Whatever the message asked for, the answer is one error event under the same object name.
    SharedObjectMessage refusal{message.name, 0, false, {}};
    refusal.events << SharedObjectEvent::status(u"SharedObject.NoReadAccess"_s, u"error"_s);
    session.deliverSharedObjectMessage(refusal);
}

bool RecordingsApplication::isBusy(const ServerSession& session) const
{
    for (ServerStream* stream : session.streams()) {
        // Streams without a playback fail the cast and are skipped. A finished playback may still
        // be attached but no longer counts, so the idle timeout can then drop the client.
        const auto* playback = dynamic_cast<const RecordedPlayback*>(stream->attachment());
        if (playback && !playback->isFinished())
            return true;
    }
    return false;
}

double RecordingsApplication::streamLength(const QString& name) const
{
    const std::optional<QString> path = RecordingPath::resolve(_folder, name);
    RecordedFileReader reader;
    // The file is opened anew for each question; a name that does not resolve or open has length
    // 0.
    if (!path || !reader.open(*path))
        return 0;
    return reader.metaData().value(u"duration"_s).toDouble();
}
