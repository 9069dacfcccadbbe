/*
 * Turns the audio stream of a media file into FLV audio messages, handed out one at a time. open()
 * picks one of two paths: when the codec, rate and channels fit an FLV header byte the packets are
 * copied unchanged and no decoder is made, otherwise they are decoded and resampled to 16-bit PCM.
 * From then on, whether a decoder exists is what tells the paths apart. next() pulls packets until
 * the pending queue holds a tag; on the decoding path a packet goes through drainDecoder(),
 * resample() and convert(), which fills that queue. A successful open() has to come first, since
 * the other calls give empty results without it.
 */
#include "RecordedFileReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <deque>

namespace {

constexpr int TRANSCODE_RATE = 44100;
// FLV codec numbers, which fill the upper four bits of the audio header byte.
constexpr quint8 FLV_PCM_LE = 3;
constexpr quint8 FLV_AAC = 10;

// SoundRate field of the FLV audio header, or -1 for a rate FLV cannot label.
int flvRateBits(int rate)
{
    switch (rate) {
    case 5512:
    case 5513:
        return 0;
    case 11025:
        return 1;
    case 22050:
        return 2;
    case 44100:
        return 3;
    default:
        return -1;
    }
}

// The FLV audio header byte that carries these parameters unchanged, or -1.
int passThroughHeader(const AVCodecParameters* p)
{
    const int channels = p->ch_layout.nb_channels;
    if (channels < 1 || channels > 2)
        return -1;
    const int stereo = channels == 2 ? 1 : 0;
    const int rate = flvRateBits(p->sample_rate);
    switch (p->codec_id) {
    // FLV fixes the AAC header at 0xAF whatever the real rate and channels are; players take those
    // from the AudioSpecificConfig.
    case AV_CODEC_ID_AAC:
        // Without an AudioSpecificConfig (raw ADTS) we decode instead.
        return p->extradata_size >= 2 ? 0xAF : -1;
    case AV_CODEC_ID_MP3: {
        // The MP3 rates 48000, 24000 and 12000 have no FLV label, so they borrow the nearest one;
        // an MP3 frame states its true rate itself. Rates left at 0 or -1 are decoded instead.
        int bits = rate;
        if (p->sample_rate == 48000)
            bits = 3;
        else if (p->sample_rate == 24000)
            bits = 2;
        else if (p->sample_rate == 12000)
            bits = 1;
        return bits < 1 ? -1 : (2 << 4) | (bits << 2) | 0x02 | stereo;
    }
    // Speex in FLV is 16 kHz mono, with the rate bits left at 0: 11 << 4 | 0x02 = 0xB2.
    case AV_CODEC_ID_SPEEX:
        return p->sample_rate == 16000 && !stereo ? 0xB2 : -1;
    case AV_CODEC_ID_NELLYMOSER:
        if (stereo)
            return -1;
        // Nellymoser has codec numbers of its own for 8 kHz (5) and 16 kHz (4) mono; other rates
        // use number 6 with the rate bits, so 11025 Hz gives 0x66.
        if (p->sample_rate == 8000)
            return 0x52;
        if (p->sample_rate == 16000)
            return 0x42;
        return rate < 0 ? -1 : (6 << 4) | (rate << 2) | 0x02;
    case AV_CODEC_ID_PCM_S16LE:
        return rate < 0 ? -1 : (FLV_PCM_LE << 4) | (rate << 2) | 0x02 | stereo;
    case AV_CODEC_ID_PCM_U8:
        return rate < 0 ? -1 : (FLV_PCM_LE << 4) | (rate << 2) | stereo;
    default:
        return -1;
    }
}

QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

} // namespace

// Everything that belongs to one open file. It owns the FFmpeg objects, and replacing or resetting
// it closes the file.
struct RecordedFileReader::Private
{
    AVFormatContext* format = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    AVCodecContext* decoder = nullptr;
    SwrContext* resampler = nullptr;
    // What the resampler was made for.
    int inFormat = -1;
    int inRate = 0;
    AVChannelLayout inLayout{};
    int stream = -1;
    // First byte of every tag sent, for copied and converted audio alike.
    int header = -1;
    // Set on the decoding path alone, and fixed for the whole file even when the input format
    // changes.
    int outChannels = 0;
    int outRate = 0;
    qint64 startPts = AV_NOPTS_VALUE;
    // Samples per channel given out so far; the clock for the timestamps of converted audio.
    qint64 samplesOut = 0;
    // inputEnded means the file has no more packets; flushed means the decoder has nothing more to
    // give either. The decoder can still hold frames between the two.
    bool inputEnded = false;
    bool flushed = false;
    QByteArray sequenceHeader;
    // Finished tags waiting for next(). One packet may add several of them or none.
    std::deque<FlvAudioTag> pending;

    // The FFmpeg free functions accept null, so this also cleans up after an open() that stopped
    // halfway.
    ~Private()
    {
        swr_free(&resampler);
        av_channel_layout_uninit(&inLayout);
        avcodec_free_context(&decoder);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avformat_close_input(&format);
    }

    AVStream* audio() const { return format->streams[stream]; }

    // Milliseconds since the start of the stream. The first call fixes the start, from the
    // stream's own start time or else from that packet. With a time base of 1/44100 and a start of
    // 1024, a pts of 45124 gives 1000. Packets from before the start are clamped to 0, since a
    // negative value would wrap in the unsigned result.
    quint32 packetMs(const AVPacket* p)
    {
        qint64 pts = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
        if (pts == AV_NOPTS_VALUE)
            pts = startPts == AV_NOPTS_VALUE ? 0 : startPts;
        if (startPts == AV_NOPTS_VALUE)
            startPts = audio()->start_time != AV_NOPTS_VALUE ? audio()->start_time : pts;
        const qint64 ms = av_rescale_q(pts - startPts, audio()->time_base, AVRational{1, 1000});
        return quint32(std::max<qint64>(ms, 0));
    }

    bool fitsResampler(const AVFrame* in) const
    {
        return resampler && in->format == inFormat && in->sample_rate == inRate &&
               av_channel_layout_compare(&in->ch_layout, &inLayout) == 0;
    }

    // A decoder may change its format, rate or channels from one frame to the next; a
    // resampler fed another format than its own reads past the frame, so each change gets a
    // resampler of its own, after the last one has given out what it still held.
    QString prepareResampler(const AVFrame* in)
    {
        if (fitsResampler(in))
            return {};
        if (resampler) {
            // Has to run before the free: the samples still held would be lost with the old
            // resampler.
            if (const QString error = convert(nullptr); !error.isEmpty())
                return error;
            swr_free(&resampler);
        }
        av_channel_layout_uninit(&inLayout);
        AVChannelLayout outLayout;
        av_channel_layout_default(&outLayout, outChannels);
        const int rc = swr_alloc_set_opts2(&resampler, &outLayout, AV_SAMPLE_FMT_S16, outRate,
                                           const_cast<AVChannelLayout*>(&in->ch_layout),
                                           AVSampleFormat(in->format), in->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&outLayout);
        if (rc < 0 || swr_init(resampler) < 0 ||
            av_channel_layout_copy(&inLayout, &in->ch_layout) < 0) {
            // Leaves the pointer null, so fitsResampler() cannot match a half-made resampler.
            swr_free(&resampler);
            return QStringLiteral("cannot convert the audio of this file");
        }
        inFormat = in->format;
        inRate = in->sample_rate;
        return {};
    }

    // Converts one frame, or with none gives out what the resampler still holds.
    QString convert(const AVFrame* in)
    {
        const int inSamples = in ? in->nb_samples : 0;
        // An upper bound for the samples per channel, counting those held back from earlier calls;
        // the body is cut to the real number afterwards.
        const int room = swr_get_out_samples(resampler, inSamples);
        if (room <= 0)
            return {};
        // One header byte, then two bytes per sample and channel. The output is interleaved, so a
        // single plane pointer is enough.
        QByteArray body(1 + qsizetype(room) * outChannels * 2, Qt::Uninitialized);
        body[0] = char(header);
        auto* out = reinterpret_cast<uint8_t*>(body.data() + 1);
        const int made =
            swr_convert(resampler, &out, room,
                        in ? const_cast<const uint8_t**>(in->extended_data) : nullptr, inSamples);
        if (made < 0)
            return avError(made);
        if (made == 0)
            return {};
        body.truncate(1 + qsizetype(made) * outChannels * 2);
        // The tag is stamped before its own samples are counted, so the first one starts at 0 and
        // one that follows 44100 samples at 1000 ms. Packet timestamps play no part here.
        pending.push_back({quint32(samplesOut * 1000 / outRate), body});
        samplesOut += made;
        return {};
    }

    QString resample(const AVFrame* in)
    {
        if (const QString error = prepareResampler(in); !error.isEmpty())
            return error;
        return convert(in);
    }

    // Takes frames until the decoder asks for more input, which leaves it ready for the next
    // packet. At its end the resampler's remaining samples are given out too, so the tail of the
    // file is kept.
    QString drainDecoder()
    {
        for (;;) {
            const int rc = avcodec_receive_frame(decoder, frame);
            if (rc == AVERROR(EAGAIN))
                return {};
            if (rc == AVERROR_EOF) {
                flushed = true;
                return resampler ? convert(nullptr) : QString();
            }
            if (rc < 0)
                return avError(rc);
            const QString error = resample(frame);
            av_frame_unref(frame);
            if (!error.isEmpty())
                return error;
        }
    }
};

RecordedFileReader::RecordedFileReader() = default;
// Defined here because the header leaves Private incomplete, and unique_ptr needs the full type to
// delete it.
RecordedFileReader::~RecordedFileReader() = default;

bool RecordedFileReader::open(const QString& path)
{
    // A fresh state drops a file opened earlier, along with its queue and timestamps.
    _d = std::make_unique<Private>();
    _error.clear();
    // Dropping the state makes next(), metaData() and sequenceHeader() give nothing after a failed
    // open, while the error text stays readable.
    auto fail = [this](const QString& text) {
        _error = text;
        _d.reset();
        return false;
    };
    const QByteArray file = path.toUtf8();
    // A recorded file is read from the disk and names nothing else to open (a playlist or a
    // list of parts in it must not reach the network).
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    int rc = avformat_open_input(&_d->format, file.constData(), nullptr, &options);
    // Options the open call did not consume are left in the dictionary and still have to be freed.
    av_dict_free(&options);
    if (rc < 0)
        return fail(avError(rc));
    rc = avformat_find_stream_info(_d->format, nullptr);
    if (rc < 0)
        return fail(avError(rc));
    _d->stream = av_find_best_stream(_d->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (_d->stream < 0)
        return fail(QStringLiteral("no audio in the file"));
    // Lets the demuxer drop the other streams, such as video, early; next() still checks the index
    // of what it gets.
    for (unsigned i = 0; i < _d->format->nb_streams; ++i)
        if (int(i) != _d->stream)
            _d->format->streams[i]->discard = AVDISCARD_ALL;

    const AVCodecParameters* params = _d->audio()->codecpar;
    _d->packet = av_packet_alloc();
    _d->frame = av_frame_alloc();
    _d->header = passThroughHeader(params);
    if (_d->header >= 0) {
        if (params->codec_id == AV_CODEC_ID_AAC) {
            // The codec set-up message is AF, then 00 for "sequence header", then the
            // AudioSpecificConfig. Audio packets carry 01 in that second place.
            _d->sequenceHeader = QByteArray(1, char(_d->header)) + QByteArray(1, '\0') +
                                 QByteArray(reinterpret_cast<const char*>(params->extradata),
                                            params->extradata_size);
        }
        return true;
    }

    const AVCodec* codec = avcodec_find_decoder(params->codec_id);
    if (!codec)
        return fail(QStringLiteral("no decoder for the audio of this file"));
    _d->decoder = avcodec_alloc_context3(codec);
    if (avcodec_parameters_to_context(_d->decoder, params) < 0 ||
        avcodec_open2(_d->decoder, codec, nullptr) < 0)
        return fail(QStringLiteral("cannot decode the audio of this file"));
    // Mono stays mono; everything else is mixed to stereo, as FLV has no label for more channels.
    _d->outChannels = params->ch_layout.nb_channels == 1 ? 1 : 2;
    _d->outRate = TRANSCODE_RATE;
    // 0x3E for mono and 0x3F for stereo. The 3 in the rate bits stands for 44100 Hz and has to
    // change together with TRANSCODE_RATE.
    _d->header = (FLV_PCM_LE << 4) | (3 << 2) | 0x02 | (_d->outChannels == 2 ? 1 : 0);
    return true;
}

QByteArray RecordedFileReader::sequenceHeader() const
{
    return _d ? _d->sequenceHeader : QByteArray();
}

bool RecordedFileReader::isTranscoded() const
{
    return _d && _d->decoder;
}

QVariantMap RecordedFileReader::metaData() const
{
    if (!_d)
        return {};
    const AVCodecParameters* params = _d->audio()->codecpar;
    QVariantMap data;
    // FFmpeg counts the duration in units of 1/AV_TIME_BASE second; the metadata carries seconds,
    // and leaves the member out when the length is unknown.
    if (_d->format->duration != AV_NOPTS_VALUE)
        data.insert(QStringLiteral("duration"), double(_d->format->duration) / AV_TIME_BASE);
    data.insert(QStringLiteral("audiocodecid"), _d->header >> 4);
    // For copied audio this is the real rate, which the header byte may only approximate: an MP3
    // at 48000 Hz is reported as 48000 here but labelled 44100 there.
    data.insert(QStringLiteral("audiosamplerate"), _d->decoder ? _d->outRate : params->sample_rate);
    data.insert(QStringLiteral("stereo"),
                _d->decoder ? _d->outChannels == 2 : params->ch_layout.nb_channels == 2);
    return data;
}

std::optional<FlvAudioTag> RecordedFileReader::next()
{
    if (!_d)
        return std::nullopt;
    Private& d = *_d;
    // Loops because a packet may yield no tag at once: it may belong to another stream, be
    // damaged, or stay inside the decoder.
    while (d.pending.empty()) {
        if (d.flushed || (d.inputEnded && !d.decoder))
            return std::nullopt;
        if (d.inputEnded) {
            // A null packet tells the decoder that no more input comes, so it releases the frames
            // it was holding back.
            const int rc = avcodec_send_packet(d.decoder, nullptr);
            if (rc < 0 && rc != AVERROR_EOF) {
                _error = avError(rc);
                return std::nullopt;
            }
            if (const QString error = d.drainDecoder(); !error.isEmpty()) {
                _error = error;
                return std::nullopt;
            }
            d.flushed = true;
            continue;
        }
        const int rc = av_read_frame(d.format, d.packet);
        if (rc == AVERROR_EOF) {
            d.inputEnded = true;
            continue;
        }
        if (rc < 0) {
            _error = avError(rc);
            // Both flags are set so that later calls end at once and do not read again after the
            // failure.
            d.inputEnded = true;
            d.flushed = true;
            return std::nullopt;
        }
        if (d.packet->stream_index != d.stream || d.packet->size <= 0) {
            av_packet_unref(d.packet);
            continue;
        }
        if (!d.decoder) {
            QByteArray body(1, char(d.header));
            // AAC alone has a second header byte; 1 marks raw audio data as opposed to the
            // sequence header.
            if (d.header >> 4 == FLV_AAC)
                body.append('\1');
            // Copies the bytes, so the tag stays valid after the packet is released.
            body.append(reinterpret_cast<const char*>(d.packet->data), d.packet->size);
            d.pending.push_back({d.packetMs(d.packet), body});
            av_packet_unref(d.packet);
            break;
        }
        const int sent = avcodec_send_packet(d.decoder, d.packet);
        av_packet_unref(d.packet);
        // A damaged packet is skipped; the decoder goes on with the next one.
        if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) {
            _error = avError(sent);
            return std::nullopt;
        }
        if (const QString error = d.drainDecoder(); !error.isEmpty()) {
            _error = error;
            return std::nullopt;
        }
    }
    FlvAudioTag tag = std::move(d.pending.front());
    d.pending.pop_front();
    return tag;
}
