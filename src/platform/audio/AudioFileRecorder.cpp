#include "AudioFileRecorder.h"

#include "AudioDecoder.h"
#include "LoudnessMeter.h"

#include <vector>

struct AudioFileRecorder::State
{
    State(AudioFileWriter::Format format) : writer(format, RATE, CHANNELS), decoder(RATE, CHANNELS)
    {
    }

    // Touched on the worker thread only.
    AudioFileWriter writer;
    AudioDecoder decoder;
    // What the file holds, for its loudness tags.
    LoudnessMeter loudness;
    std::vector<qint16> samples;
    qint64 framesAtSync = 0;
    bool stopped = false;
    // Read on the caller's thread.
    std::atomic<qint64> backlogBytes{0};
    std::atomic<qint64> bytesWritten{0};
    std::atomic<qint64> framesWritten{0};
};

QList<QPair<QString, QString>> AudioFileRecorder::loudnessTags(const LoudnessReadings& readings)
{
    QList<QPair<QString, QString>> tags;
    if (LoudnessReadings::has(readings.integrated))
        tags << qMakePair(LOUDNESS_TAG, QString::number(readings.integrated, 'f', 1));
    if (LoudnessReadings::has(readings.truePeakMax))
        tags << qMakePair(TRUE_PEAK_TAG, QString::number(readings.truePeakMax, 'f', 1));
    return tags;
}

AudioFileRecorder::AudioFileRecorder(AudioFileWriter::Format format, const QString& path,
                                     QObject* parent)
    : QObject(parent), _path(path), _state(std::make_shared<State>(format))
{
    _thread.setObjectName(QStringLiteral("recorder"));
    _worker = new QObject;
    _worker->moveToThread(&_thread);
    _thread.start(QThread::LowPriority);
    QMetaObject::invokeMethod(_worker, [state = _state, path, this] {
        if (!state->writer.open(path)) {
            state->stopped = true;
            const QString error = state->writer.error();
            // Posted to us; dropped with us if we are gone first.
            QMetaObject::invokeMethod(this, [this, error] { onWorkerFailed(error); });
        }
    });
}

AudioFileRecorder::~AudioFileRecorder()
{
    // After everything queued before it: quitting drops what is still queued.
    QMetaObject::invokeMethod(
        _worker,
        [state = _state] {
            if (!state->stopped) {
                state->writer.setTags(loudnessTags(state->loudness.readings(false)));
                state->writer.finish();
            }
            state->stopped = true;
        },
        Qt::BlockingQueuedConnection);
    _thread.quit();
    _thread.wait();
    delete _worker;
}

void AudioFileRecorder::pushAudio(quint32 timestampMs, const QByteArray& body)
{
    static_cast<void>(timestampMs);
    if (_failed || body.isEmpty())
        return;
    if (_state->backlogBytes.fetch_add(body.size()) + body.size() > MAX_BACKLOG_BYTES) {
        onWorkerFailed(QStringLiteral("the disk does not keep up"));
        return;
    }
    QMetaObject::invokeMethod(_worker, [state = _state, body, this] {
        state->backlogBytes.fetch_sub(body.size());
        if (state->stopped)
            return;
        state->samples.clear();
        const auto result = state->decoder.decode(body, state->samples);
        if (result != AudioDecoder::Result::Decoded || state->samples.empty())
            return; // an undecodable message is left out, as the playback plays it silent
        AudioFileWriter& writer = state->writer;
        state->loudness.add(state->samples.data(), qint64(state->samples.size()) / CHANNELS, RATE,
                            CHANNELS);
        bool ok = writer.write(state->samples.data(), qint64(state->samples.size()) / CHANNELS);
        if (ok && writer.framesWritten() - state->framesAtSync >= RATE) {
            state->framesAtSync = writer.framesWritten();
            ok = writer.sync();
        }
        state->bytesWritten = writer.bytesWritten();
        state->framesWritten = writer.framesWritten();
        if (!ok) {
            state->stopped = true;
            const QString error = writer.error();
            QMetaObject::invokeMethod(this, [this, error] { onWorkerFailed(error); });
        }
    });
}

void AudioFileRecorder::sync()
{
    QMetaObject::invokeMethod(_worker, [state = _state, this] {
        if (state->stopped || state->writer.sync())
            return;
        state->stopped = true;
        const QString error = state->writer.error();
        QMetaObject::invokeMethod(this, [this, error] { onWorkerFailed(error); });
    });
}

qint64 AudioFileRecorder::bytesWritten() const
{
    return _state->bytesWritten.load();
}

qint64 AudioFileRecorder::framesWritten() const
{
    return _state->framesWritten.load();
}

void AudioFileRecorder::onWorkerFailed(const QString& error)
{
    if (_failed)
        return;
    _failed = true;
    emit failed(error);
}

// Compiled here rather than with the other classes of the library, so that a program that
// never records does not link the file writer and its container library.
#include "moc_AudioFileRecorder.cpp"
