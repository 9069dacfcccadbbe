#pragma once

#include "AudioFileWriter.h"
#include "LoudnessReadings.h"

#include <QObject>

class RecordingThread;
class RecordingWorker;

// Records the audio messages of one stream (header byte, then data) to a new file on a writer
// thread, so a slow or failing disk never holds up the caller. What was written reaches the
// disk itself every second of audio and at sync(). The first failure (file cannot be created,
// disk full, writing falls too far behind) stops the recording and is reported once. A FLAC
// file is tagged with its integrated loudness and true-peak maximum when it is completed.
class AudioFileRecorder final : public QObject
{
    Q_OBJECT
public:
    static constexpr int RATE = 44100;
    static constexpr int CHANNELS = 1;
    // Audio waiting for the disk beyond this is a failure rather than a growing queue.
    static constexpr qint64 MAX_BACKLOG_BYTES = 16 * 1024 * 1024;
    static inline const QString LOUDNESS_TAG = QStringLiteral("LOUDNESS_LUFS");
    static inline const QString TRUE_PEAK_TAG = QStringLiteral("LOUDNESS_TRUE_PEAK_DBTP");

    // The tags of those readings: those measured only.
    static QList<QPair<QString, QString>> loudnessTags(const LoudnessReadings& readings);

    // writer: the thread the file is written on; it outlives this.
    AudioFileRecorder(AudioFileWriter::Format format, const QString& path, RecordingThread& writer,
                      QObject* parent = nullptr);
    // Returns at once: the writer thread completes the file (its header gets the length, a FLAC
    // file its tags) after the audio given before.
    ~AudioFileRecorder() override;

    const QString& path() const { return _path; }
    void pushAudio(quint32 timestampMs, const QByteArray& body);
    void sync();
    bool hasFailed() const { return _failed; }
    // Bytes handed to the file and frames encoded so far.
    qint64 bytesWritten() const;
    qint64 framesWritten() const;

signals:
    // Once, on the caller's thread.
    void failed(const QString& error);

private:
    void onWorkerFailed(const QString& error);

    const QString _path;
    // Lives on the writer thread until it has completed the file after we are gone.
    RecordingWorker* _worker;
    bool _failed = false;
};
