#pragma once

#include "FfmpegSupport.h"
#include "platform/rtmp/FlvAudioHeader.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

// Decodes the audio messages of one stream (header byte, then data) with libavcodec and
// converts them with libswresample to interleaved 16-bit samples in the output's format.
// A change of header byte mid-stream opens the matching decoder.
class AudioDecoder
{
public:
    enum class Result
    {
        Decoded,     // samples appended (possibly none yet: some decoders need a frame more)
        Config,      // an AAC sequence header was taken
        Unsupported, // a format that nothing here decodes
        Failed       // the data could not be decoded
    };

    AudioDecoder(int outputRate, int outputChannels);
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    // Appends the samples of one message to out.
    Result decode(QByteArrayView body, std::vector<qint16>& out);

    int outputRate() const { return _outputRate; }
    int outputChannels() const { return _outputChannels; }
    // Header of the last message given.
    FlvAudioHeader header() const { return _header; }
    // Name of the libavcodec decoder in use; empty when none is open.
    QString decoderName() const;
    // Why the last decode gave Unsupported or Failed.
    QString lastError() const { return _error; }

private:
    bool open(FlvAudioHeader header, QByteArrayView aacConfig);
    void close();
    Result decodePayload(QByteArrayView payload, std::vector<qint16>& out);
    bool sendPacket(const uint8_t* data, int size, std::vector<qint16>& out);
    bool fillPacket(const uint8_t* data, int size);
    bool convert(const AVFrame* frame, std::vector<qint16>& out);
    Result fail(const QString& error);

    const int _outputRate;
    const int _outputChannels;
    FlvAudioHeader _header;
    FlvAudioHeader _openedHeader;
    bool _open = false;
    bool _haveFailedHeader = false;
    FlvAudioHeader _failedHeader;
    QByteArray _aacConfig;
    AvCodecContextPtr _codec;
    AvParserPtr _parser;
    std::vector<uint8_t> _parserInput; // the payload and the parser's zeroed padding
    AvPacketPtr _packet;
    AvFramePtr _frame;
    SwrContextPtr _resampler;
    int _resamplerRate = 0;
    int _resamplerFormat = -1;
    AVChannelLayout _resamplerLayout{};
    QString _error;
};
