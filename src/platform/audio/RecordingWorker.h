#pragma once

#include "AudioDecoder.h"
#include "AudioFileWriter.h"
#include "LoudnessMeter.h"

#include <QObject>

#include <atomic>
#include <vector>

// The part of a recording that lives on its writer thread: decodes the audio messages, writes
// them to the file, measures what the file holds, and completes and tags the file at close(),
// after which it goes by itself. Every method but the counters runs on the writer thread.
class RecordingWorker final : public QObject
{
    Q_OBJECT
public:
    RecordingWorker(AudioFileWriter::Format format, int rate, int channels);
    ~RecordingWorker() override;

    void open(const QString& path);
    // One audio message (header byte, then data) that waited in the backlog.
    void write(const QByteArray& body);
    void sync();
    // Completes the file (its header gets the length, a FLAC file its loudness) and deletes this.
    void close();

    // Read on any thread.
    std::atomic<qint64> backlogBytes{0};
    std::atomic<qint64> bytesWritten{0};
    std::atomic<qint64> framesWritten{0};

signals:
    // Once: the file cannot be written; what follows is dropped.
    void failed(const QString& error);

private:
    void fail();

    const int _rate;
    const int _channels;
    AudioFileWriter _writer;
    AudioDecoder _decoder;
    LoudnessMeter _loudness;
    std::vector<qint16> _samples;
    qint64 _framesAtSync = 0;
    bool _stopped = false;
};
