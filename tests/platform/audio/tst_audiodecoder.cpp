/*
 * Has ffmpeg encode one-second sine tones to FLV files, feeds their audio tags to an AudioDecoder
 * and judges the PCM by length, pitch and peak. Hand-made message bodies cover malformed,
 * unsupported and split input, where the result code counts instead of the sound. The table-driven
 * tests take their rows from the matching _data slot, which Qt Test runs first. All encoded files
 * share one temporary folder that lasts as long as the test object.
 */
#include "AudioTestSupport.h"

#include "platform/audio/AudioDecoder.h"

#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>

using namespace audiotest;

// Decodes short streams that ffmpeg wrote in every FLV audio format and checks the tone.
class TestAudioDecoder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void decodesEveryFormat_data();
    void decodesEveryFormat();
    void followsAFormatChange();
    void refusesBadInput_data();
    void refusesBadInput();

private:
    // Gives the audio tags of one second of sine at the given pitch, or an empty vector when
    // ffmpeg fails, so callers check for empty before they use front().
    std::vector<AudioTag> encode(const QString& codec, int rate, int channels, int tone);

    QTemporaryDir _dir;
};

void TestAudioDecoder::initTestCase()
{
    // A failure here makes Qt Test skip all the test functions, so a missing ffmpeg shows up once
    // and not as a failure per row.
    QVERIFY2(!ffmpegPath().isEmpty(), "ffmpeg is needed (scripts/install-deps)");
    QVERIFY(_dir.isValid());
}

std::vector<AudioTag> TestAudioDecoder::encode(const QString& codec, int rate, int channels,
                                               int tone)
{
    // Codec, rate and tone make the name, so nellymoser-8000-440.flv and nellymoser-8000-500.flv
    // stay apart in the shared folder.
    const QString path =
        _dir.filePath(QStringLiteral("%1-%2-%3.flv").arg(codec).arg(rate).arg(tone));
    if (!runFfmpeg(
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("sine=frequency=%1:duration=1:sample_rate=%2").arg(tone).arg(rate),
             QStringLiteral("-c:a"), codec, QStringLiteral("-ar"), QString::number(rate),
             QStringLiteral("-ac"), QString::number(channels), QStringLiteral("-f"),
             QStringLiteral("flv"), path}))
        return {};
    return readFlvAudioTags(path);
}

void TestAudioDecoder::decodesEveryFormat_data()
{
    QTest::addColumn<QString>("codec");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    // The FLV format number expected in the tag header. It is not one to one with the codec:
    // Nellymoser has 5 for 8 kHz, 4 for 16 kHz and 6 for other rates, while big-endian and 8-bit
    // PCM both come as 0.
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("outputRate");
    QTest::addColumn<int>("outputChannels");

    QTest::newRow("AAC") << QStringLiteral("aac") << 44100 << 1 << 10 << 48000 << 2;
    QTest::newRow("MP3 stereo") << QStringLiteral("libmp3lame") << 22050 << 2 << 2 << 44100 << 1;
    QTest::newRow("Nellymoser 8 kHz")
        << QStringLiteral("nellymoser") << 8000 << 1 << 5 << 44100 << 1;
    QTest::newRow("Nellymoser 16 kHz")
        << QStringLiteral("nellymoser") << 16000 << 1 << 4 << 48000 << 2;
    QTest::newRow("Nellymoser 44 kHz")
        << QStringLiteral("nellymoser") << 44100 << 1 << 6 << 44100 << 1;
    QTest::newRow("Nellymoser 22 kHz")
        << QStringLiteral("nellymoser") << 22050 << 1 << 6 << 44100 << 2;
    QTest::newRow("Speex") << QStringLiteral("libspeex") << 16000 << 1 << 11 << 44100 << 1;
    QTest::newRow("PCM big-endian") << QStringLiteral("pcm_s16be") << 22050 << 1 << 0 << 44100 << 1;
    QTest::newRow("PCM little-endian")
        << QStringLiteral("pcm_s16le") << 11025 << 2 << 3 << 48000 << 2;
    QTest::newRow("PCM 8-bit") << QStringLiteral("pcm_u8") << 22050 << 1 << 0 << 44100 << 1;
    QTest::newRow("G.711 A-law") << QStringLiteral("pcm_alaw") << 8000 << 1 << 7 << 44100 << 1;
    QTest::newRow("G.711 mu-law") << QStringLiteral("pcm_mulaw") << 8000 << 1 << 8 << 48000 << 1;
    QTest::newRow("ADPCM") << QStringLiteral("adpcm_swf") << 22050 << 1 << 1 << 44100 << 1;
}

void TestAudioDecoder::decodesEveryFormat()
{
    QFETCH(QString, codec);
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(int, format);
    QFETCH(int, outputRate);
    QFETCH(int, outputChannels);

    const int tone = 440;
    const std::vector<AudioTag> tags = encode(codec, rate, channels, tone);
    QVERIFY(!tags.empty());
    // Makes sure that ffmpeg wrote the format the row is about; otherwise the row could pass on a
    // different one.
    QCOMPARE(FlvAudioHeader(static_cast<quint8>(tags.front().body[0])).format(), format);

    AudioDecoder decoder(outputRate, outputChannels);
    std::vector<qint16> samples;
    for (const AudioTag& tag : tags) {
        const AudioDecoder::Result result = decoder.decode(tag.body, samples);
        // AAC streams carry a sequence header that yields Config and no sound, so Decoded alone
        // would be too strict.
        QVERIFY2(result == AudioDecoder::Result::Decoded || result == AudioDecoder::Result::Config,
                 qPrintable(decoder.lastError()));
    }
    // Samples are interleaved and gathered over all tags: 96000 of them in stereo at 48000 Hz make
    // 96000 / 2 / 48000 = 1 second. The range allows for codec delay and padding at the ends.
    const double seconds = double(samples.size()) / outputChannels / outputRate;
    QVERIFY2(seconds > 0.9 && seconds < 1.15, qPrintable(QString::number(seconds)));
    // Channels are checked one by one, so a mono source must reach both sides of a stereo output.
    for (int channel = 0; channel < outputChannels; ++channel) {
        const std::vector<qint16> mono = channelOf(samples, outputChannels, channel);
        const double pitch = pitchOf(mono, outputRate);
        // One percent of 440 Hz is 4.4 Hz, far less than the shift a wrong input rate would cause.
        QVERIFY2(std::abs(pitch - tone) < tone * 0.01, qPrintable(QString::number(pitch)));
        QVERIFY(peakOf(mono) > 2000);
    }
}

void TestAudioDecoder::followsAFormatChange()
{
    // A publisher that switches codec mid-stream: each part keeps its own pitch.
    const std::vector<AudioTag> first = encode(QStringLiteral("nellymoser"), 8000, 1, 500);
    const std::vector<AudioTag> second = encode(QStringLiteral("aac"), 44100, 1, 1000);
    QVERIFY(!first.empty() && !second.empty());

    // One decoder takes both streams, since the switch itself is under test. If it kept 8000 Hz as
    // the input rate, the 1000 Hz tone at 44100 Hz would come out near 181 Hz.
    AudioDecoder decoder(44100, 1);
    std::vector<qint16> part1;
    for (const AudioTag& tag : first)
        QCOMPARE(decoder.decode(tag.body, part1), AudioDecoder::Result::Decoded);
    QCOMPARE(decoder.decoderName(), QStringLiteral("nellymoser"));
    std::vector<qint16> part2;
    for (const AudioTag& tag : second)
        QVERIFY(decoder.decode(tag.body, part2) != AudioDecoder::Result::Failed);
    QCOMPARE(decoder.decoderName(), QStringLiteral("aac"));
    QVERIFY(std::abs(pitchOf(part1, 44100) - 500) < 5);
    QVERIFY(std::abs(pitchOf(part2, 44100) - 1000) < 10);
}

void TestAudioDecoder::refusesBadInput_data()
{
    // Messages of a row go to the same decoder in order, so a row can test what an earlier message
    // leaves behind.
    QTest::addColumn<QByteArrayList>("messages");
    QTest::addColumn<int>("result"); // of the last message

    const auto unsupported = int(AudioDecoder::Result::Unsupported);
    const auto failed = int(AudioDecoder::Result::Failed);
    QTest::newRow("empty message") << QByteArrayList{QByteArray()} << failed;
    // The high four bits of the first byte are the format: 0x92 gives 9, 0xf2 gives 15 and 0xd2
    // gives 13.
    QTest::newRow("reserved format 9")
        << QByteArrayList{QByteArray("\x92\x01\x02", 3)} << unsupported;
    QTest::newRow("device-specific format")
        << QByteArrayList{QByteArray("\xf2\x00", 2)} << unsupported;
    QTest::newRow("reserved twice")
        << QByteArrayList{QByteArray("\xd2\x00", 2), QByteArray("\xd2\x00", 2)} << unsupported;
    // In AAC bodies the second byte tells a sequence header (0) from a raw frame (1). A raw frame
    // can't be decoded until a header has brought the configuration.
    QTest::newRow("AAC frame before its sequence header")
        << QByteArrayList{QByteArray("\xaf\x01\x21\x10\x04", 5)} << failed;
    QTest::newRow("AAC without packet type") << QByteArrayList{QByteArray("\xaf", 1)} << failed;
    QTest::newRow("AAC with a broken configuration")
        << QByteArrayList{QByteArray("\xaf\x00\xff\xff", 4)} << unsupported;
    // A frame cut across two messages, as a media server sends them: the parser must not
    // read past the end of either body.
    // A 208-byte frame (64 kbit/s, 44.1 kHz): 205 bytes in one message, 3 in the next.
    const QByteArray mp3Start = QByteArray("\x2b\xff\xfb\x50\x00", 5) + QByteArray(201, '\0');
    // The second body has 8 bytes after its header byte: 3 complete the frame and 5 are left over.
    QTest::newRow("MP3 frame across messages")
        << QByteArrayList{mp3Start, QByteArray("\x2b") + QByteArray(8, '\0')}
        << int(AudioDecoder::Result::Decoded);
    // Bytes of 0x55 hold no MP3 sync word, so there is no frame to find. The expected result is
    // still Decoded, which therefore doesn't promise any samples.
    QTest::newRow("MP3 noise") << QByteArrayList{QByteArray("\x2e") + QByteArray(300, '\x55')}
                               << int(AudioDecoder::Result::Decoded);
}

void TestAudioDecoder::refusesBadInput()
{
    QFETCH(QByteArrayList, messages);
    QFETCH(int, result);

    AudioDecoder decoder(44100, 1);
    std::vector<qint16> samples;
    AudioDecoder::Result last = AudioDecoder::Result::Decoded;
    for (const QByteArray& message : messages) {
        // A body of exactly its size, as a message arrives: a read past it is caught under
        // the address sanitizer, where a QByteArray's spare room would hide it.
        const auto body = std::make_unique<char[]>(size_t(message.size()));
        std::memcpy(body.get(), message.constData(), size_t(message.size()));
        // Overwritten on each pass, so only the last message's result is compared.
        last = decoder.decode(QByteArrayView(body.get(), message.size()), samples);
    }
    QCOMPARE(int(last), result);
    // Each refusal must also leave a text in lastError().
    if (last != AudioDecoder::Result::Decoded)
        QVERIFY(!decoder.lastError().isEmpty());
}

// Runs on a QCoreApplication, so no display is needed. The moc file is included below because the
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestAudioDecoder)
#include "tst_audiodecoder.moc"
