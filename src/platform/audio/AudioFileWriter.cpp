/*
 * Encodes 16-bit samples to FLAC or WAV and writes the file through its own descriptor, which
 * libavformat reaches by the writeBytes and seekTo callbacks. open() builds encoder, muxer and
 * buffers and writes the header; write() gathers samples into one frame, and encodePending() moves
 * each full frame through the encoder to the muxer. finish() drains the encoder, writes the
 * trailer, then adds the tags. Errors go through fail(), which keeps the first text, clears _open
 * and releases everything, so nothing may touch the FFmpeg objects after it.
 */
#include "AudioFileWriter.h"

#include "AudioLog.h"
#include "FfmpegSupport.h"
#include "FlacComments.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int IO_BUFFER_SIZE = 64 * 1024;
constexpr int PCM_FRAME_SIZE = 1024;
} // namespace

AudioFileWriter::AudioFileWriter(Format format, int rate, int channels)
    : _format(format), _rate(rate), _channels(channels)
{
    routeFfmpegLog();
}

AudioFileWriter::~AudioFileWriter()
{
    // A file still open is completed as by finish(); release() alone would leave it without its
    // trailer.
    if (_open)
        finish();
    release();
}

QString AudioFileWriter::extension(Format format)
{
    return format == Format::Flac ? QStringLiteral("flac") : QStringLiteral("wav");
}

bool AudioFileWriter::open(const QString& path)
{
    if (_open || failed())
        return false;
    _path = path;
    const QByteArray native = QFile::encodeName(path);
    // Read as well: the comments are added in place when the file is complete.
    _fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (_fd < 0)
        return fail(QStringLiteral("cannot create the file"), AVERROR(errno));

    const bool flac = _format == Format::Flac;
    const AVCodec* codec = avcodec_find_encoder(flac ? AV_CODEC_ID_FLAC : AV_CODEC_ID_PCM_S16LE);
    if (!codec)
        return fail(QStringLiteral("no encoder"), AVERROR_ENCODER_NOT_FOUND);
    _encoder = avcodec_alloc_context3(codec);
    if (!_encoder)
        return fail(QStringLiteral("out of memory"), AVERROR(ENOMEM));
    _encoder->sample_rate = _rate;
    _encoder->sample_fmt = AV_SAMPLE_FMT_S16;
    _encoder->time_base = AVRational{1, _rate};
    av_channel_layout_default(&_encoder->ch_layout, _channels);

    int error =
        avformat_alloc_output_context2(&_container, nullptr, flac ? "flac" : "wav", nullptr);
    if (error < 0)
        return fail(QStringLiteral("no muxer"), error);
    // Has to be set before avcodec_open2, which is where the encoder reads its flags.
    if (_container->oformat->flags & AVFMT_GLOBALHEADER)
        _encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    error = avcodec_open2(_encoder, codec, nullptr);
    if (error < 0)
        return fail(QStringLiteral("cannot open the encoder"), error);
    // The PCM encoder sets no frame size and gets 1024 frames at a time; FLAC names its own block
    // size.
    _frameSize = _encoder->frame_size > 0 ? _encoder->frame_size : PCM_FRAME_SIZE;

    AVStream* stream = avformat_new_stream(_container, nullptr);
    if (!stream)
        return fail(QStringLiteral("out of memory"), AVERROR(ENOMEM));
    stream->time_base = _encoder->time_base;
    error = avcodec_parameters_from_context(stream->codecpar, _encoder);
    if (error < 0)
        return fail(QStringLiteral("cannot describe the stream"), error);

    // From av_malloc, because libavformat may free or replace this buffer later.
    auto* buffer = static_cast<unsigned char*>(av_malloc(IO_BUFFER_SIZE));
    _io = buffer ? avio_alloc_context(buffer, IO_BUFFER_SIZE, 1, this, nullptr,
                                      &AudioFileWriter::writeBytes, &AudioFileWriter::seekTo)
                 : nullptr;
    if (!_io) {
        av_free(buffer);
        return fail(QStringLiteral("out of memory"), AVERROR(ENOMEM));
    }
    _container->pb = _io;
    // The first flag keeps libavformat from treating pb as its own; the second hands the bytes to
    // writeBytes after each packet instead of when the buffer is full.
    _container->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_FLUSH_PACKETS;

    _frame = av_frame_alloc();
    _packet = av_packet_alloc();
    if (!_frame || !_packet)
        return fail(QStringLiteral("out of memory"), AVERROR(ENOMEM));
    _frame->format = AV_SAMPLE_FMT_S16;
    _frame->sample_rate = _rate;
    _frame->nb_samples = _frameSize;
    av_channel_layout_copy(&_frame->ch_layout, &_encoder->ch_layout);
    // Sizes the buffer from the format, layout and sample count, so these are set first.
    error = av_frame_get_buffer(_frame, 0);
    if (error < 0)
        return fail(QStringLiteral("out of memory"), error);

    error = avformat_write_header(_container, nullptr);
    if (error < 0)
        return fail(QStringLiteral("cannot write the header"), error);
    // Before sync(), which refuses to work on a writer that is not open.
    _open = true;
    // The header and the folder entry reach the disk before any audio does.
    if (!sync())
        return false;
    const QByteArray folder = QFile::encodeName(path.left(qMax(0, path.lastIndexOf(u'/'))));
    const int folderFd = ::open(folder.isEmpty() ? "." : folder.constData(), O_RDONLY | O_CLOEXEC);
    // A folder that cannot be opened or flushed does not fail the recording.
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

bool AudioFileWriter::write(const qint16* samples, qint64 frames)
{
    if (!_open)
        return false;
    while (frames > 0) {
        // Takes no more than the frame has room for. With 1000 of 1024 frames pending, a write of
        // 100 takes 24, encodes the full frame and leaves 76 pending.
        const int take = int(qMin<qint64>(frames, _frameSize - _pendingFrames));
        // The encoder may still hold a reference to the last buffer; the frame then gets a copy of
        // its own, and samples already pending are kept.
        if (av_frame_make_writable(_frame) < 0)
            return fail(QStringLiteral("out of memory"), AVERROR(ENOMEM));
        // Two bytes a sample; interleaved audio has all channels in data[0].
        std::memcpy(_frame->data[0] + qsizetype(_pendingFrames) * _channels * 2, samples,
                    size_t(take) * size_t(_channels) * 2);
        _pendingFrames += take;
        samples += qsizetype(take) * _channels;
        frames -= take;
        if (_pendingFrames == _frameSize && !encodePending(false))
            return false;
    }
    return true;
}

// Sends the pending frames, if any, and writes out every packet the encoder has ready. With flush
// it also ends the stream, and the encoder accepts no frames after that.
bool AudioFileWriter::encodePending(bool flush)
{
    if (_pendingFrames > 0) {
        _frame->nb_samples = _pendingFrames;
        // The encoder's time base is 1/rate, so the time stamp is simply the count of frames sent
        // before: 0, 1024, 2048 for WAV.
        _frame->pts = _framesWritten;
        int error = avcodec_send_frame(_encoder, _frame);
        if (error < 0)
            return fail(QStringLiteral("cannot encode"), error);
        _framesWritten += _pendingFrames;
        _pendingFrames = 0;
        _frame->nb_samples = _frameSize;
    }
    if (flush)
        avcodec_send_frame(_encoder, nullptr);
    for (;;) {
        int error = avcodec_receive_packet(_encoder, _packet);
        // EAGAIN means the encoder wants more input, EOF that it is drained; both end the loop as
        // success.
        if (error == AVERROR(EAGAIN) || error == AVERROR_EOF)
            return true;
        if (error < 0)
            return fail(QStringLiteral("cannot encode"), error);
        // Writing the header may have changed the stream's time base from the one set in open().
        av_packet_rescale_ts(_packet, _encoder->time_base, _container->streams[0]->time_base);
        _packet->stream_index = 0;
        error = av_write_frame(_container, _packet);
        // av_write_frame leaves the packet with the caller, so it is released whether or not the
        // write worked.
        av_packet_unref(_packet);
        if (error < 0)
            return fail(QStringLiteral("cannot write"), error);
    }
}

// Covers the packets already encoded. Samples short of a full frame stay in _frame until more
// arrive or finish() flushes them.
bool AudioFileWriter::sync()
{
    if (!_open)
        return false;
    avio_flush(_io);
    // avio_flush returns nothing; a failed write shows up here.
    if (_io->error < 0)
        return fail(QStringLiteral("cannot write"), _io->error);
    // EINVAL means the descriptor does not support syncing, which is not a lost write.
    if (::fdatasync(_fd) != 0 && errno != EINVAL)
        return fail(QStringLiteral("cannot write"), AVERROR(errno));
    return true;
}

bool AudioFileWriter::finish()
{
    if (!_open)
        return false;
    const bool encoded = encodePending(true);
    _open = false;
    // When encoding failed, fail() has already freed the container, so there is no trailer to
    // write.
    if (encoded) {
        const int error = av_write_trailer(_container);
        if (error < 0)
            fail(QStringLiteral("cannot complete the file"), error);
        else if (_io->error < 0)
            fail(QStringLiteral("cannot complete the file"), _io->error);
        else if (addTags() && ::fdatasync(_fd) != 0 && errno != EINVAL)
            fail(QStringLiteral("cannot complete the file"), AVERROR(errno));
    }
    // Does nothing more if fail() released everything above: the pointers are null and _fd is -1.
    release();
    return !failed();
}

// Writes the whole block or reports an error. A write may take only part of it, so the loop goes
// on from there, and an interrupted one is repeated. Parts of the file written a second time after
// a seek are counted again in _bytesWritten.
int AudioFileWriter::writeBytes(void* opaque, uint8_t* data, int size)
{
    auto* self = static_cast<AudioFileWriter*>(opaque);
    int done = 0;
    while (done < size) {
        const ssize_t n = ::write(self->_fd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that takes nothing sets no errno and is reported as a full disk, which also
            // keeps the loop from spinning.
            self->_ioErrno = n < 0 ? errno : ENOSPC;
            return AVERROR(self->_ioErrno);
        }
        done += int(n);
    }
    self->_bytesWritten += done;
    return done;
}

int64_t AudioFileWriter::seekTo(void* opaque, int64_t offset, int whence)
{
    auto* self = static_cast<AudioFileWriter*>(opaque);
    // A question for the file's size, which must not move the position.
    if (whence & AVSEEK_SIZE) {
        struct stat info
        {
        };
        return ::fstat(self->_fd, &info) == 0 ? int64_t(info.st_size) : AVERROR(errno);
    }
    // AVSEEK_FORCE is a hint of libavformat's that lseek does not know, so it is masked out.
    const off_t at = ::lseek(self->_fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : int64_t(at);
}

bool AudioFileWriter::fail(const QString& what, int error)
{
    // The first error is the cause; later ones often only follow from it.
    if (_error.isEmpty())
        _error = what + QStringLiteral(": ") + ffmpegErrorText(error);
    _open = false;
    release();
    return false;
}

bool AudioFileWriter::addTags()
{
    if (_tags.isEmpty() || _format != Format::Flac)
        return true;
    // FlacComments works on the descriptor directly, so nothing may be left in the buffer of _io.
    avio_flush(_io);
    QString why;
    // The recording is whole without its tags: a file that cannot take them stays as it is.
    if (!FlacComments::add(_fd, _tags, &why))
        qCWarning(lcAudio).noquote() << "Cannot tag" << _path << why;
    return true;
}

void AudioFileWriter::release()
{
    if (_container) {
        // Detached first, as _io is freed separately below.
        _container->pb = nullptr;
        avformat_free_context(_container);
        _container = nullptr;
    }
    if (_io) {
        // Freed through _io, since the buffer may no longer be the one open() allocated.
        av_freep(&_io->buffer);
        avio_context_free(&_io);
    }
    avcodec_free_context(&_encoder);
    av_frame_free(&_frame);
    av_packet_free(&_packet);
    if (_fd >= 0) {
        ::close(_fd);
        _fd = -1;
    }
}
