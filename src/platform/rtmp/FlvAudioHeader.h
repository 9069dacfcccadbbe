#pragma once

#include <QString>
#include <QtGlobal>

// The first byte of every audio message: format, coded rate, sample size and channels.
// See docs: FLV audio in RTMP audio messages, header byte.
class FlvAudioHeader
{
public:
    enum Format : quint8
    {
        PcmPlatformEndian = 0,
        Adpcm = 1,
        Mp3 = 2,
        PcmLittleEndian = 3,
        Nellymoser16kMono = 4,
        Nellymoser8kMono = 5,
        Nellymoser = 6,
        G711ALaw = 7,
        G711MuLaw = 8,
        Aac = 10,
        Speex = 11,
        Mp38k = 14,
        DeviceSpecific = 15
    };

    constexpr FlvAudioHeader() = default;
    constexpr explicit FlvAudioHeader(quint8 byte) : _byte(byte) {}
    // rate: 5512, 11025, 22050 or 44100 (other values are coded as the nearest of them).
    static FlvAudioHeader make(Format format, int rate, bool sixteenBit, bool stereo);

    constexpr quint8 byte() const { return _byte; }
    constexpr int format() const { return _byte >> 4; }
    // The rate the bits say: 5512, 11025, 22050 or 44100.
    int codedRate() const;
    constexpr bool sixteenBit() const { return (_byte & 0x02) != 0; }
    constexpr bool stereo() const { return (_byte & 0x01) != 0; }

    // What the codec really runs at: some formats fix rate and channels whatever the bits say,
    // and AAC takes both from its sequence header (0 here).
    int sampleRate() const;
    int channelCount() const;

    QString formatName() const;
    QString toString() const;

    friend constexpr bool operator==(FlvAudioHeader a, FlvAudioHeader b)
    {
        return a._byte == b._byte;
    }

private:
    quint8 _byte = 0;
};
