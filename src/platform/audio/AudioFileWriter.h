#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>

struct AVFormatContext;
struct AVIOContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

// Writes interleaved 16-bit samples to a new audio file through libavformat, FLAC or WAV.
// sync() pushes what was written to the disk itself, so a crash or a power loss afterwards
// leaves a file that plays up to that point; finish() completes the header (length, checksum).
// After any failure every call does nothing and error() says why.
class AudioFileWriter
{
public:
    enum class Format
    {
        Flac,
        Wav
    };

    AudioFileWriter(Format format, int rate, int channels);
    ~AudioFileWriter();
    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;

    static QString extension(Format format);

    // Creates path, which must not exist yet.
    bool open(const QString& path);
    bool write(const qint16* samples, qint64 frames);
    bool sync();
    bool finish();
    // Comments ("KEY=value") the file gets when finish() completes it; FLAC only. A file that
    // cannot take them is left whole without them, and a warning says why.
    void setTags(const QList<QPair<QString, QString>>& tags) { _tags = tags; }

    bool isOpen() const { return _open; }
    bool failed() const { return !_error.isEmpty(); }
    QString error() const { return _error; }
    qint64 framesWritten() const { return _framesWritten; }
    // Bytes handed to the file so far.
    qint64 bytesWritten() const { return _bytesWritten; }

private:
    static int writeBytes(void* opaque, uint8_t* data, int size);
    static int64_t seekTo(void* opaque, int64_t offset, int whence);
    bool encodePending(bool flush);
    bool fail(const QString& what, int error);
    bool addTags();
    void release();

    const Format _format;
    const int _rate;
    const int _channels;
    int _fd = -1;
    int _ioErrno = 0;
    AVFormatContext* _container = nullptr;
    AVIOContext* _io = nullptr;
    AVCodecContext* _encoder = nullptr;
    AVFrame* _frame = nullptr;
    AVPacket* _packet = nullptr;
    int _frameSize = 0;
    int _pendingFrames = 0;
    bool _open = false;
    qint64 _framesWritten = 0;
    qint64 _bytesWritten = 0;
    QString _path;
    QString _error;
    QList<QPair<QString, QString>> _tags;
};
