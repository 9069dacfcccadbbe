/*
 * Passes audio messages to a worker on another thread and turns its failures into one signal.
 * Open, write, sync and close are posted as calls that run over there in the order given, so the
 * file is opened before the first write and closed after the last. The byte and frame counters and
 * the backlog are shared with the worker, while _failed is used on the caller's side alone.
 */
#include "AudioFileRecorder.h"

#include "RecordingThread.h"
#include "RecordingWorker.h"

QList<QPair<QString, QString>> AudioFileRecorder::loudnessTags(const LoudnessReadings& readings)
{
    QList<QPair<QString, QString>> tags;
    // One decimal, with a point in any locale: -23.04 becomes "-23.0".
    if (LoudnessReadings::has(readings.integrated))
        tags << qMakePair(LOUDNESS_TAG, QString::number(readings.integrated, 'f', 1));
    if (LoudnessReadings::has(readings.truePeakMax))
        tags << qMakePair(TRUE_PEAK_TAG, QString::number(readings.truePeakMax, 'f', 1));
    return tags;
}

AudioFileRecorder::AudioFileRecorder(AudioFileWriter::Format format, const QString& path,
                                     RecordingThread& writer, QObject* parent)
    : QObject(parent), _path(path), _worker(new RecordingWorker(format, RATE, CHANNELS))
{
    _worker->moveToThread(writer.thread());
    // Queued to us, and dropped with us when we are gone first.
    connect(_worker, &RecordingWorker::failed, this, &AudioFileRecorder::onWorkerFailed,
            Qt::QueuedConnection);
    QMetaObject::invokeMethod(_worker, [worker = _worker, path] { worker->open(path); });
}

AudioFileRecorder::~AudioFileRecorder()
{
    // The lambda holds the worker and not this, as it may run when this object is gone.
    QMetaObject::invokeMethod(_worker, [worker = _worker] { worker->close(); });
}

void AudioFileRecorder::pushAudio(quint32 timestampMs, const QByteArray& body)
{
    static_cast<void>(timestampMs);
    if (_failed || body.isEmpty())
        return;
    // fetch_add returns the count before this body, so the size is added again: 16777000 waiting
    // plus 500 exceeds 16777216 and ends the recording.
    if (_worker->backlogBytes.fetch_add(body.size()) + body.size() > MAX_BACKLOG_BYTES) {
        onWorkerFailed(QStringLiteral("the disk does not keep up"));
        return;
    }
    QMetaObject::invokeMethod(_worker, [worker = _worker, body] { worker->write(body); });
}

void AudioFileRecorder::sync()
{
    QMetaObject::invokeMethod(_worker, [worker = _worker] { worker->sync(); });
}

qint64 AudioFileRecorder::bytesWritten() const
{
    return _worker->bytesWritten.load();
}

qint64 AudioFileRecorder::framesWritten() const
{
    return _worker->framesWritten.load();
}

void AudioFileRecorder::onWorkerFailed(const QString& error)
{
    if (_failed)
        return;
    // Set before the signal, so that a slot pushing more audio is already turned away.
    _failed = true;
    emit failed(error);
}

// Compiled here rather than with the other classes of the library, so that a program that
// never records does not link the file writer and its container library.
#include "moc_AudioFileRecorder.cpp"
