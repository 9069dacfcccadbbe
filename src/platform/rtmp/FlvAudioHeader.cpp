/*
 * Packs and unpacks the audio header byte: format in bits 4 to 7, rate code in bits 2 and 3,
 * sample size in bit 1, channels in bit 0. codedRate and stereo report the bits, whereas
 * sampleRate and channelCount look at the format first and use the bits only where it fixes
 * nothing.
 */
#include "FlvAudioHeader.h"

#include <array>
#include <cstdlib>

namespace {

// The index is the two-bit rate code, so the order of the entries must not change.
constexpr std::array<int, 4> CODED_RATES = {5512, 11025, 22050, 44100};

} // namespace

FlvAudioHeader FlvAudioHeader::make(Format format, int rate, bool sixteenBit, bool stereo)
{
    int rateBits = 0;
    for (int i = 1; i < static_cast<int>(CODED_RATES.size()); ++i) {
        // The strict comparison keeps the lower rate on a tie: 33075 lies midway and is coded as
        // 22050, while 48000 becomes 44100.
        if (std::abs(CODED_RATES[i] - rate) < std::abs(CODED_RATES[rateBits] - rate))
            rateBits = i;
    }
    // Mp3 at 44100 Hz, 16-bit, stereo gives 0x20 | 0x0C | 0x02 | 0x01 = 0x2F.
    const int byte = (format << 4) | (rateBits << 2) | (sixteenBit ? 0x02 : 0) | (stereo ? 1 : 0);
    return FlvAudioHeader(static_cast<quint8>(byte));
}

int FlvAudioHeader::codedRate() const
{
    return CODED_RATES[(_byte >> 2) & 0x03];
}

// G.711 made with rate 8000 is coded as 5512, the nearest entry, yet this returns 8000.
int FlvAudioHeader::sampleRate() const
{
    switch (format()) {
    case Nellymoser16kMono:
    case Speex:
        return 16000;
    case Nellymoser8kMono:
    case G711ALaw:
    case G711MuLaw:
    case Mp38k:
        return 8000;
    case Aac:
        // Zero means the rate can't be told from this byte, so check for it before dividing.
        return 0;
    default:
        return codedRate();
    }
}

int FlvAudioHeader::channelCount() const
{
    switch (format()) {
    case Nellymoser16kMono:
    case Nellymoser8kMono:
    case G711ALaw:
    case G711MuLaw:
    case Speex:
        return 1;
    case Aac:
        return 0;
    default:
        return stereo() ? 2 : 1;
    }
}

QString FlvAudioHeader::formatName() const
{
    switch (format()) {
    case PcmPlatformEndian:
        return QStringLiteral("linear PCM, big-endian");
    case Adpcm:
        return QStringLiteral("ADPCM");
    case Mp3:
        return QStringLiteral("MP3");
    case PcmLittleEndian:
        return QStringLiteral("linear PCM, little-endian");
    case Nellymoser16kMono:
        return QStringLiteral("Nellymoser 16 kHz");
    case Nellymoser8kMono:
        return QStringLiteral("Nellymoser 8 kHz");
    case Nellymoser:
        return QStringLiteral("Nellymoser");
    case G711ALaw:
        return QStringLiteral("G.711 A-law");
    case G711MuLaw:
        return QStringLiteral("G.711 mu-law");
    case Aac:
        return QStringLiteral("AAC");
    case Speex:
        return QStringLiteral("Speex");
    case Mp38k:
        return QStringLiteral("MP3 8 kHz");
    case DeviceSpecific:
        return QStringLiteral("device-specific");
    default:
        return QStringLiteral("reserved format %1").arg(format());
    }
}

// Prints the coded rate and channels, so AAC shows what its bits say and not 0.
QString FlvAudioHeader::toString() const
{
    return QStringLiteral("%1 (0x%2, %3 Hz, %4-bit, %5)")
        .arg(formatName())
        .arg(_byte, 2, 16, QLatin1Char('0'))
        .arg(codedRate())
        .arg(sixteenBit() ? 16 : 8)
        .arg(stereo() ? QStringLiteral("stereo") : QStringLiteral("mono"));
}
