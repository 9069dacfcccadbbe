/*
 * Carries sound between FLV files, raw 16-bit samples and figures a test can compare. Tags are
 * read from a file or written to one, and ffmpeg's raw output becomes samples through samplesOf.
 * Interleaved samples go through channelOf before pitchOf, which expects a single channel. The
 * functions share no state and report trouble by an empty result, 0 or false, so the caller has to
 * check.
 */
#pragma once

// Helpers of the audio tests: FLV files as ffmpeg writes and reads them, pitch by zero
// crossings, and running ffmpeg.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace audiotest {

struct AudioTag
{
    quint32 timestampMs = 0;
    QByteArray body;
};

// The caller makes sure that the bytes are there; at most four fit the result. The cast to quint8
// keeps a byte such as 0xff from being sign-extended over the higher ones.
inline quint32 readBigEndian(const QByteArray& data, qsizetype at, int bytes)
{
    quint32 value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | static_cast<quint8>(data[at + i]);
    return value;
}

// The audio tags of an FLV file, in file order.
inline std::vector<AudioTag> readFlvAudioTags(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    std::vector<AudioTag> tags;
    // The 9-byte file header and the 4-byte size field before the first tag make 13.
    if (data.size() < 13 || !data.startsWith("FLV"))
        return tags;
    // The header gives its own length at byte 5, so a longer header is skipped correctly too; with
    // the usual 9 the first tag is at 13.
    qsizetype at = readBigEndian(data, 5, 4) + 4;
    while (at + 11 <= data.size()) {
        const int type = static_cast<quint8>(data[at]) & 0x1f;
        const qsizetype size = readBigEndian(data, at + 1, 3);
        // The low 24 bits come first and the top 8 in the byte after them: 00 00 01 followed by 01
        // is 16777217 ms.
        const quint32 timestamp = readBigEndian(data, at + 4, 3) |
                                  (static_cast<quint32>(static_cast<quint8>(data[at + 7])) << 24);
        // A last tag that is cut off is dropped, and the tags before it are kept.
        if (at + 11 + size > data.size())
            break;
        if (type == 8)
            tags.push_back({timestamp, data.mid(at + 11, size)});
        at += 11 + size + 4;
    }
    return tags;
}

inline void appendBigEndian(QByteArray& data, quint32 value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        data.append(static_cast<char>((value >> (8 * i)) & 0xff));
}

// An audio-only FLV file of the given tags.
inline bool writeFlvAudio(const QString& path, const std::vector<AudioTag>& tags)
{
    // The length is given because the literal holds zero bytes, at the first of which the text
    // would otherwise end.
    QByteArray data("FLV\x01\x04\x00\x00\x00\x09", 9);
    appendBigEndian(data, 0, 4);
    for (const AudioTag& tag : tags) {
        data.append('\x08');
        appendBigEndian(data, static_cast<quint32>(tag.body.size()), 3);
        appendBigEndian(data, tag.timestampMs & 0xffffff, 3);
        data.append(static_cast<char>(tag.timestampMs >> 24));
        appendBigEndian(data, 0, 3);
        data.append(tag.body);
        // Each tag is followed by its size with the 11-byte header, so a body of 100 bytes gives
        // 111.
        appendBigEndian(data, static_cast<quint32>(11 + tag.body.size()), 4);
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// One channel of interleaved samples.
inline std::vector<qint16> channelOf(const std::vector<qint16>& samples, int channels, int channel)
{
    std::vector<qint16> out;
    out.reserve(samples.size() / static_cast<size_t>(channels));
    for (size_t i = static_cast<size_t>(channel); i < samples.size();
         i += static_cast<size_t>(channels))
        out.push_back(samples[i]);
    return out;
}

inline int peakOf(const std::vector<qint16>& samples, size_t from = 0, size_t to = SIZE_MAX)
{
    int peak = 0;
    // Widened to int first, as the absolute value of -32768 does not fit in a qint16.
    for (size_t i = from; i < std::min(to, samples.size()); ++i)
        peak = std::max(peak, std::abs(int(samples[i])));
    return peak;
}

// Frequency of a tone from its rising crossings, with hysteresis at a tenth of the peak so
// that codec noise around zero does not count. Uses the middle 80% of the signal.
inline double pitchOf(const std::vector<qint16>& mono, int rate)
{
    const size_t from = mono.size() / 10;
    const size_t to = mono.size() - mono.size() / 10;
    const int threshold = std::max(1, peakOf(mono, from, to) / 10);
    int crossings = 0;
    size_t first = 0;
    size_t last = 0;
    bool below = false;
    for (size_t i = from; i < to; ++i) {
        // A crossing counts once the signal has been below -threshold and then rises above
        // +threshold; wobbles between the two change nothing.
        if (mono[i] < -threshold) {
            below = true;
        } else if (below && mono[i] > threshold) {
            below = false;
            if (crossings == 0)
                first = i;
            last = i;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0;
    // Crossings enclose one period fewer than their number: 101 of them over 44100 samples at
    // 44100 Hz give 100 Hz.
    return (crossings - 1) * double(rate) / double(last - first);
}

// The longest stretch of sound without a silence of 2 ms or more in it.
inline std::vector<qint16> longestUnbroken(const std::vector<qint16>& samples, int rate = 44100)
{
    // At 44100 Hz this is 88 samples.
    const size_t gap = static_cast<size_t>(rate / 500);
    size_t bestStart = 0;
    size_t bestEnd = 0;
    size_t runStart = 0;
    size_t quiet = 0;
    const auto close = [&](size_t end) {
        if (end > runStart && end - runStart > bestEnd - bestStart) {
            bestStart = runStart;
            bestEnd = end;
        }
    };
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(int(samples[i])) < 50) {
            // Runs once per silence, when it reaches the gap, and ends the stretch at the first
            // quiet sample: quiet from 1000, noticed at 1087, closes at 1000.
            if (++quiet == gap)
                close(i + 1 - gap);
        } else {
            if (quiet >= gap)
                runStart = i;
            quiet = 0;
        }
    }
    // Sound that lasts to the end has met no gap to close it.
    if (quiet < gap)
        close(samples.size());
    return std::vector<qint16>(samples.begin() + static_cast<std::ptrdiff_t>(bestStart),
                               samples.begin() + static_cast<std::ptrdiff_t>(bestEnd));
}

inline QString ffmpegPath()
{
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

// Runs ffmpeg to the end; gives its standard output, or fails the test with its errors.
inline bool runFfmpeg(const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess ffmpeg;
    ffmpeg.start(ffmpegPath(), QStringList{QStringLiteral("-hide_banner"),
                                           QStringLiteral("-loglevel"), QStringLiteral("error"),
                                           QStringLiteral("-nostdin"), QStringLiteral("-y")} +
                                   arguments);
    // A failed start or a run of over 60 seconds makes waitForFinished give false; a crash and an
    // error code are caught separately.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitStatus() != QProcess::NormalExit ||
        ffmpeg.exitCode() != 0) {
        qWarning().noquote() << "ffmpeg" << arguments.join(u' ')
                             << "failed:" << ffmpeg.readAllStandardError();
        return false;
    }
    if (output)
        *output = ffmpeg.readAllStandardOutput();
    return true;
}

inline std::vector<qint16> samplesOf(const QByteArray& s16le)
{
    // An odd last byte is dropped. The low byte comes first, so 00 80 becomes -32768.
    std::vector<qint16> samples(static_cast<size_t>(s16le.size()) / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<qint16>(static_cast<quint8>(s16le[2 * i]) |
                                         (static_cast<quint8>(s16le[2 * i + 1]) << 8));
    return samples;
}

} // namespace audiotest
