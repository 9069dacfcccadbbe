/*
 * Has ffmpeg make short sine tones in several formats and reads them back through
 * RecordedFileReader as FLV audio tags. A reader is opened once and then asked for tags until
 * next() returns nothing; errorString() tells the end of the file from a failure. The checks cover
 * the format byte at the start of each tag, the timestamps and, for converted audio, the number of
 * samples. All files go into one temporary folder that the tests share.
 */
#include "sandbox/recordings/RecordedFileReader.h"

#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class TestRecordedFileReader : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir _dir;

    // The codec arguments stand between the input and the output path, so ffmpeg applies them to
    // the output. If ffmpeg fails, the path is returned all the same: the warning shows the cause,
    // and the test then fails when it opens the file.
    QString makeFile(const QString& name, const QStringList& codecArgs)
    {
        const QString path = _dir.filePath(name);
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-y", "-f",
                                           "lavfi", "-i", "sine=frequency=440:duration=2"} +
                                   codecArgs + QStringList{path});
        if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0)
            qWarning() << ffmpeg.readAllStandardError();
        return path;
    }

    // One file of parts one after another, as a recording that was appended to.
    QString joinFiles(const QString& name, const QStringList& parts)
    {
        QFile joined(_dir.filePath(name));
        if (!joined.open(QIODevice::WriteOnly))
            return {};
        // A part that cannot be opened is left out, so the result is too short and the sample
        // count in the test shows it.
        for (const QString& part : parts) {
            QFile file(part);
            if (file.open(QIODevice::ReadOnly))
                joined.write(file.readAll());
        }
        return joined.fileName();
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
            QSKIP("ffmpeg is not installed");
        QVERIFY(_dir.isValid());
    }

    void readsAudioAsFlvTags_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("codecArgs");
        // The first byte of an FLV audio tag: four bits of codec, two of rate, one for 16-bit
        // samples and one for stereo. For example 0x2E is 0010 11 1 0: MP3, 44.1 kHz, 16 bits,
        // mono.
        QTest::addColumn<int>("header");
        QTest::addColumn<bool>("transcoded");
        QTest::newRow("aac in mp4")
            << "a.mp4" << QStringList{"-c:a", "aac", "-ac", "2"} << 0xAF << false;
        QTest::newRow("mp3 mono") << "a.mp3" << QStringList{"-c:a", "libmp3lame", "-ar", "44100"}
                                  << 0x2E << false;
        QTest::newRow("pcm 44.1 kHz stereo")
            << "a.wav" << QStringList{"-c:a", "pcm_s16le", "-ar", "44100", "-ac", "2"} << 0x3F
            << false;
        QTest::newRow("speex") << "a.spx" << QStringList{"-c:a", "libspeex", "-ar", "16000"} << 0xB2
                               << false;
        QTest::newRow("nellymoser 8 kHz")
            << "n.flv" << QStringList{"-c:a", "nellymoser", "-ar", "8000"} << 0x52 << false;
        // FLV has no rate code for 48 kHz PCM, so the samples must be converted to 44.1 kHz.
        QTest::newRow("pcm 48 kHz, converted")
            << "b.wav" << QStringList{"-c:a", "pcm_s16le", "-ar", "48000"} << 0x3E << true;
        QTest::newRow("opus, converted")
            << "a.ogg" << QStringList{"-c:a", "libopus", "-ac", "2"} << 0x3F << true;
    }

    void readsAudioAsFlvTags()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, codecArgs);
        QFETCH(int, header);
        QFETCH(bool, transcoded);

        RecordedFileReader reader;
        QVERIFY2(reader.open(makeFile(file, codecArgs)), qPrintable(reader.errorString()));
        QCOMPARE(reader.isTranscoded(), transcoded);
        // Among these codecs only AAC needs its decoder configuration sent ahead of the audio.
        QCOMPARE(reader.sequenceHeader().isEmpty(), header != 0xAF);
        QCOMPARE(reader.metaData().value("audiocodecid").toInt(), header >> 4);
        QVERIFY(qAbs(reader.metaData().value("duration").toDouble() - 2.0) < 0.1);

        int count = 0;
        qint64 pcmBytes = 0;
        quint32 last = 0;
        while (auto tag = reader.next()) {
            QVERIFY(!tag->body.isEmpty());
            QCOMPARE(quint8(tag->body.at(0)), quint8(header));
            // In an AAC tag the second byte is 1 for a raw frame and 0 for the configuration,
            // which must come from sequenceHeader() and not from next().
            if (header == 0xAF)
                QCOMPARE(tag->body.at(1), '\1');
            QVERIFY2(tag->timestampMs >= last, "timestamps go back");
            last = tag->timestampMs;
            pcmBytes += tag->body.size() - 1;
            ++count;
        }
        QVERIFY2(reader.errorString().isEmpty(), qPrintable(reader.errorString()));
        QVERIFY(count > 10);
        // A timestamp marks the start of a tag, so the last one lies a little before the end of
        // the 2000 ms.
        QVERIFY2(last > 1850 && last < 2050, qPrintable(QString::number(last)));
        if (transcoded) {
            const int channels = (header & 1) ? 2 : 1;
            // Two bytes per sample and channel; the byte taken off each tag above is its format
            // byte. Two seconds at 44100 Hz make 88200 samples per channel, whatever the rate of
            // the source.
            const qint64 samples = pcmBytes / (2 * channels);
            QVERIFY2(qAbs(samples - 88200) < 2000, qPrintable(QString::number(samples)));
        }
        QVERIFY(!reader.next()); // stays at the end
    }

    // The decoder's frames change channels and rate halfway: all of it is converted to the
    // format announced at the start, none of it lost.
    void convertsAcrossAFormatChange_data()
    {
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QStringList>("second");
        QTest::addColumn<int>("header");
        // Leaves out the information frame and the ID3v2 tag that ffmpeg would put at the front of
        // an MP3 file, so the second part's audio follows directly on the first.
        const QStringList mp3{"-c:a", "libmp3lame", "-write_xing", "0", "-id3v2_version", "0"};
        // The first part decides the format: it is stereo here, so the mono half must come out as
        // stereo too. The other row is the reverse.
        QTest::newRow("stereo 32 kHz, then mono 16 kHz")
            << QStringList{"-ac", "2", "-ar", "32000"} + mp3
            << QStringList{"-ac", "1", "-ar", "16000"} + mp3 << 0x3F;
        QTest::newRow("mono 16 kHz, then stereo 32 kHz")
            << QStringList{"-ac", "1", "-ar", "16000"} + mp3
            << QStringList{"-ac", "2", "-ar", "32000"} + mp3 << 0x3E;
    }

    void convertsAcrossAFormatChange()
    {
        QFETCH(QStringList, first);
        QFETCH(QStringList, second);
        QFETCH(int, header);
        const QString path = joinFiles(
            "changing.mp3", {makeFile("part1.mp3", first), makeFile("part2.mp3", second)});

        RecordedFileReader reader;
        QVERIFY2(reader.open(path), qPrintable(reader.errorString()));
        QVERIFY(reader.isTranscoded());
        qint64 pcmBytes = 0;
        quint32 last = 0;
        while (auto tag = reader.next()) {
            QCOMPARE(quint8(tag->body.at(0)), quint8(header));
            QVERIFY2(tag->timestampMs >= last, "timestamps go back");
            last = tag->timestampMs;
            pcmBytes += tag->body.size() - 1;
        }
        QVERIFY2(reader.errorString().isEmpty(), qPrintable(reader.errorString()));
        const qint64 samples = pcmBytes / (2 * ((header & 1) ? 2 : 1));
        // Two parts of 2 s; the encoder pads each one by up to two frames.
        QVERIFY2(samples > 4 * 44100 - 2000 && samples < 4.25 * 44100,
                 qPrintable(QString::number(samples)));
    }

    void refusesWhatItCannotPlay_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Empty content means that no file is written at all.
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("garbage") << QByteArray(4096, '\x5a');
    }

    void refusesWhatItCannotPlay()
    {
        QFETCH(QByteArray, content);
        const QString path = _dir.filePath("bad.mp4");
        // Both rows use the same path, so a file left by an earlier run of the test must not pass
        // for the missing one.
        QFile::remove(path);
        if (!content.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        RecordedFileReader reader;
        QVERIFY(!reader.open(path));
        QVERIFY(!reader.errorString().isEmpty());
        QVERIFY(!reader.next());
    }
};

QTEST_GUILESS_MAIN(TestRecordedFileReader)
#include "tst_recordedfilereader.moc"
