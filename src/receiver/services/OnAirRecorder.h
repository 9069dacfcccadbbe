#pragma once

#include "platform/audio/AudioFileWriter.h"
#include "platform/audio/RecordingThread.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class AudioFileRecorder;
class Clock;
class IAlertPresenter;
class IReceiverConnection;

// Writes the on-air audio of every user to disk while recording is on: one file per user per
// session in the recording folder, named by start time and user name, FLAC or WAV as the
// settings say. The first file that cannot be written (folder missing and not creatable, a
// file in its place, read-only, full disk) stops recording for the session with one alert; the
// audio on air is never touched. A user's file closes when the user leaves or the session
// ends; the files are written on a thread of their own, which this waits for when it goes, so
// every file is complete when the program ends.
class OnAirRecorder final : public QObject
{
    Q_OBJECT
public:
    static inline const QString ALERT_TITLE = QStringLiteral("Recording stopped");

    OnAirRecorder(Clock& clock, IAlertPresenter& alerts, QObject* parent = nullptr);
    ~OnAirRecorder() override;

    // A new session: user names and leaving users come from connection, recording may start
    // again after a failure. The connection must outlive the session or end it by logging out.
    void attach(IReceiverConnection& connection);
    // Closes every file; nothing is recorded until the next attach().
    void endSession();
    // Ends the session when it is connection's (only its address is used: it may be gone).
    void detach(const IReceiverConnection& connection);

    // An audio message of a played stream; only live streams of users are recorded.
    void audio(const QString& streamName, quint32 timestampMs, const QByteArray& body);
    // The stream went off air: what it wrote goes to the disk now.
    void streamEnded(const QString& streamName);
    void userLeft(const QString& userId);

    bool isStopped() const { return _stopped; }
    // Paths of the open files by user id.
    QHash<QString, QString> openFiles() const;
    qint64 bytesWritten() const;

private:
    QString userIdOf(const QString& streamName) const;
    QString userNameOf(const QString& userId) const;
    AudioFileRecorder* fileFor(const QString& userId);
    void fail(const QString& folder, const QString& error);

    Clock& _clock;
    IAlertPresenter& _alerts;
    IReceiverConnection* _connection = nullptr;
    bool _inSession = false;
    bool _stopped = false;
    // Declared before the files: they are closed before it ends.
    RecordingThread _writer;
    QHash<QString, std::shared_ptr<AudioFileRecorder>> _files;
    // Files that failed, closed once their own signal has returned.
    QList<std::shared_ptr<AudioFileRecorder>> _retiring;
    qint64 _bytesOfClosedFiles = 0;
};
