#include "RecordingWorker.h"

#include "AudioFileRecorder.h"

RecordingWorker::RecordingWorker(AudioFileWriter::Format format, int rate, int channels)
    : _rate(rate), _channels(channels), _writer(format, rate, channels), _decoder(rate, channels)
{
}

RecordingWorker::~RecordingWorker() = default;

void RecordingWorker::open(const QString& path)
{
    if (!_writer.open(path))
        fail();
}

void RecordingWorker::write(const QByteArray& body)
{
    backlogBytes.fetch_sub(body.size());
    if (_stopped)
        return;
    _samples.clear();
    const auto result = _decoder.decode(body, _samples);
    if (result != AudioDecoder::Result::Decoded || _samples.empty())
        return; // an undecodable message is left out, as the playback plays it silent
    const qint64 frames = qint64(_samples.size()) / _channels;
    _loudness.add(_samples.data(), frames, _rate, _channels);
    bool ok = _writer.write(_samples.data(), frames);
    if (ok && _writer.framesWritten() - _framesAtSync >= _rate) {
        _framesAtSync = _writer.framesWritten();
        ok = _writer.sync();
    }
    bytesWritten = _writer.bytesWritten();
    framesWritten = _writer.framesWritten();
    if (!ok)
        fail();
}

void RecordingWorker::sync()
{
    if (!_stopped && !_writer.sync())
        fail();
}

void RecordingWorker::close()
{
    if (!_stopped) {
        _writer.setTags(AudioFileRecorder::loudnessTags(_loudness.readings(false)));
        _writer.finish();
    }
    _stopped = true;
    deleteLater();
}

void RecordingWorker::fail()
{
    _stopped = true;
    emit failed(_writer.error());
}

// Compiled here rather than with the other classes of the library, so that a program that
// never records does not link the file writer and its container library.
#include "moc_RecordingWorker.cpp"
