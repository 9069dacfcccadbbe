/*
 * Writes the live audio of each user to a file of that user's own. audio finds the user from the
 * stream's name and pushes the data to the file that fileFor opens when the first piece arrives.
 * The file stays in _files across breaks in the stream, until the user leaves, the session ends or
 * fail stops all recording. attach must come first, since audio outside a session is dropped. The
 * bytes of files that leave _files go into a running total, so bytesWritten still counts them.
 */
#include "OnAirRecorder.h"

#include "RecordingFileName.h"

#include "platform/audio/AudioFileRecorder.h"
#include "platform/time/Clock.h"
#include "receiver/NewsroomPreferences.h"
#include "receiver/events/ConnectionEvent.h"
#include "receiver/interfaces/IReceiverConnection.h"
#include "shared/interfaces/IAlertPresenter.h"
#include "shared/net/ChannelProtocol.h"
#include "shared/net/ORVUser.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcRecording, "tessavo.recording")

OnAirRecorder::OnAirRecorder(Clock& clock, IAlertPresenter& alerts, QObject* parent)
    : QObject(parent), _clock(clock), _alerts(alerts)
{
}

OnAirRecorder::~OnAirRecorder() = default;

void OnAirRecorder::attach(IReceiverConnection& connection)
{
    endSession();
    _connection = &connection;
    _inSession = true;
    // A failure stops recording for its own session only; the next attach lets it try again.
    _stopped = false;
    connection.addEventListener(ConnectionEvent::DISCONNECTED, this, [this](const Event& event) {
        const auto* connectionEvent = event.as<ConnectionEvent>();
        if (connectionEvent && connectionEvent->user())
            userLeft(connectionEvent->user()->Id());
    });
    for (const QString& type :
         {ConnectionEvent::LOGGED_OUT, ConnectionEvent::SHUT_DOWN, ConnectionEvent::RESET_NOW})
        connection.addEventListener(type, this, [this](const Event&) { endSession(); });
}

void OnAirRecorder::endSession()
{
    // Added up before the map lets go of the recorders, as they cannot be asked afterwards.
    for (const auto& file : std::as_const(_files))
        _bytesOfClosedFiles += file->bytesWritten();
    _files.clear();
    _connection = nullptr;
    _inSession = false;
}

void OnAirRecorder::detach(const IReceiverConnection& connection)
{
    if (_connection == &connection)
        endSession();
}

void OnAirRecorder::audio(const QString& streamName, quint32 timestampMs, const QByteArray& body)
{
    if (!_inSession || _stopped)
        return;
    const QString userId = userIdOf(streamName);
    if (userId.isEmpty())
        return;
    if (AudioFileRecorder* file = fileFor(userId))
        file->pushAudio(timestampMs, body);
}

void OnAirRecorder::streamEnded(const QString& streamName)
{
    // The file is only synced and stays open, so the same user's next stream goes on in it. A
    // stream without a file gives null here.
    const auto file = _files.value(userIdOf(streamName));
    if (file)
        file->sync();
}

void OnAirRecorder::userLeft(const QString& userId)
{
    // Audio that still comes in for this user later makes fileFor open a new file.
    const auto file = _files.take(userId);
    if (file)
        _bytesOfClosedFiles += file->bytesWritten();
}

QHash<QString, QString> OnAirRecorder::openFiles() const
{
    QHash<QString, QString> paths;
    for (auto it = _files.cbegin(); it != _files.cend(); ++it)
        paths.insert(it.key(), it.value()->path());
    return paths;
}

qint64 OnAirRecorder::bytesWritten() const
{
    qint64 total = _bytesOfClosedFiles;
    for (const auto& file : _files)
        total += file->bytesWritten();
    return total;
}

QString OnAirRecorder::userIdOf(const QString& streamName) const
{
    if (!streamName.startsWith(ChannelProtocol::LIVE_STREAM_PREFIX))
        return {};
    if (_connection) {
        // The list is tried first because it finds an id with a dash of its own: for a name ending
        // in "-7-4" and a user "7-4" it gives "7-4", where the cut at the last dash below gives
        // "4".
        for (const ORVUserPtr& user : _connection->vConnectedUsers())
            if (user && streamName.endsWith(u'-' + user->Id()))
                return user->Id();
    }
    // Not (yet) in the list: the text after the organisation's id.
    return streamName.mid(streamName.lastIndexOf(u'-') + 1);
}

QString OnAirRecorder::userNameOf(const QString& userId) const
{
    if (_connection) {
        for (const ORVUserPtr& user : _connection->vConnectedUsers())
            if (user && user->Id() == userId)
                return user->Name();
    }
    return {};
}

AudioFileRecorder* OnAirRecorder::fileFor(const QString& userId)
{
    // The pointer given back is owned by _files and must not be kept: the file may go when the
    // user leaves or the session ends.
    if (const auto file = _files.value(userId))
        return file.get();
    // The preferences are read only when a user has no file yet, so a change of folder or format
    // during a recording takes effect with the next file.
    if (!NewsroomPreferences::recordingEnabled())
        return nullptr;
    const QString folder = NewsroomPreferences::recordingFolder();
    const bool wav = NewsroomPreferences::recordingFormat() == NewsroomPreferences::FORMAT_WAV;
    const auto format = wav ? AudioFileWriter::Format::Wav : AudioFileWriter::Format::Flac;
    // isDir also catches a path that exists but is no folder. Either failure stops the recording
    // of every user through fail, not only of this one.
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        fail(folder, QStringLiteral("the folder cannot be created"));
        return nullptr;
    }
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(_clock.currentMSecsSinceEpoch());
    const QString name = RecordingFileName::make(start, userNameOf(userId), userId,
                                                 AudioFileWriter::extension(format));
    auto file = std::make_shared<AudioFileRecorder>(
        format, RecordingFileName::unusedPath(folder, name), _writer);
    QObject::connect(file.get(), &AudioFileRecorder::failed, this,
                     [this, folder](const QString& error) { fail(folder, error); });
    qCInfo(lcRecording) << "recording" << userId << "to" << file->path();
    _files.insert(userId, file);
    return file.get();
}

void OnAirRecorder::fail(const QString& folder, const QString& error)
{
    if (_stopped)
        return;
    // Set before the rest, so a further failure returns at once and shows no second alert, and
    // audio drops what arrives until the next attach.
    _stopped = true;
    qCWarning(lcRecording) << "recording stopped:" << error << "in" << folder;
    // The failed writers stop by themselves; the others close with what they have.
    for (const auto& file : std::as_const(_files))
        _bytesOfClosedFiles += file->bytesWritten();
    // Retired later: this may run inside one of their own signals.
    _retiring.append(_files.values());
    // _retiring shares ownership by now, so clearing the map destroys no recorder here; the
    // delayed call lets go of them once the current signal has returned.
    _files.clear();
    _clock.callLater(0, this, [this] { _retiring.clear(); });
    _alerts.showAlert(
        AlertRequest{ALERT_TITLE, QStringLiteral("On-air recording stopped: %1 (%2). The audio "
                                                 "on air is not affected.")
                                      .arg(error, QDir::toNativeSeparators(folder))});
}
