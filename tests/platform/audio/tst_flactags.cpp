// A recorded FLAC file carries its loudness: completed, it is tagged with the integrated
// loudness and the true-peak maximum of what it holds, and still decodes whole.
#include "platform/audio/AudioFileRecorder.h"
#include "platform/audio/FlacComments.h"
#include "platform/audio/RecordingThread.h"
#include "platform/rtmp/FlvAudioHeader.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

// Drives the recorder and the tag writer on real files in temporary folders, then judges the
// result from outside. The loudness case pushes FLV audio messages through a recorder, lets the
// writer thread end, and reads the tags back with ffprobe. The other two cases call the tag writer
// directly on an open descriptor and expect a refusal with an error text. Both ffprobe and ffmpeg
// must be found on the PATH.
class TestFlacTags : public QObject
{
    Q_OBJECT

private slots:
    void aCompletedFileCarriesItsLoudness_data();
    void aCompletedFileCarriesItsLoudness();
    void aFileWithoutRoomIsLeftAlone();
    void aFileThatIsNoFlacIsLeftAlone();

private:
    // ffprobe's tags of the file, "KEY=value" each.
    static QStringList tagsOf(const QString& path);
};

QStringList TestFlacTags::tagsOf(const QString& path)
{
    QProcess probe;
    // With the wrappers off, ffprobe prints tags as "TAG:KEY=value" and the length as a bare
    // "duration=value", the prefixes the callers filter on.
    probe.start("ffprobe", {"-v", "error", "-show_entries", "format_tags:format=duration", "-of",
                            "default=noprint_wrappers=1", path});
    // A timeout or a failed run becomes a single "failed: " entry, so a caller that prints the
    // list shows ffprobe's own message.
    if (!probe.waitForFinished(20000) || probe.exitCode() != 0)
        return {"failed: " + QString::fromUtf8(probe.readAllStandardError())};
    return QString::fromUtf8(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

void TestFlacTags::aCompletedFileCarriesItsLoudness_data()
{
    QTest::addColumn<double>("dbfs");
    // A mono file counts as dual mono, as the audio on air does: a sine reads its level.
    QTest::newRow("-23 dBFS") << -23.0;
    QTest::newRow("-12 dBFS") << -12.0;
}

void TestFlacTags::aCompletedFileCarriesItsLoudness()
{
    QFETCH(double, dbfs);
    QTemporaryDir folder;
    const QString path = folder.filePath("take.flac");
    {
        // Ending the writer thread completes the file.
        RecordingThread writer;
        // Declared after the thread, so it is destroyed before it at the closing brace; both are
        // gone before ffprobe opens the file.
        AudioFileRecorder recorder(AudioFileWriter::Format::Flac, path, writer);
        const int rate = AudioFileRecorder::RATE;
        // The message starts with the one-byte FLV audio header; the samples follow it, low byte
        // first.
        QByteArray message(
            1,
            static_cast<char>(
                FlvAudioHeader::make(FlvAudioHeader::PcmLittleEndian, rate, true, false).byte()));
        // Full scale is 32767, so -23 dBFS gives an amplitude of about 2320.
        const double amplitude = 32767 * std::pow(10, dbfs / 20);
        // One message is 20 ms, exactly 20 periods of 1 kHz, so repeating it joins without a jump
        // in phase that would add clicks to the measurement.
        for (int i = 0; i < rate / 50; ++i) {
            const auto sample =
                static_cast<qint16>(std::lround(amplitude * std::sin(2 * M_PI * 1000 * i / rate)));
            message.append(static_cast<char>(sample & 0xff));
            message.append(static_cast<char>((sample >> 8) & 0xff));
        }
        // 300 messages of 20 ms make the 6 s that the duration is checked against.
        for (quint32 t = 0; t < 6000; t += 20)
            recorder.pushAudio(t, message);
    }
    const QStringList tags = tagsOf(path);
    const QStringList lufs = tags.filter("TAG:LOUDNESS_LUFS=");
    const QStringList peak = tags.filter("TAG:LOUDNESS_TRUE_PEAK_DBTP=");
    // Exactly one of each: this also guards the first() calls below, which need a non-empty list.
    QVERIFY2(lufs.size() == 1 && peak.size() == 1, qPrintable(tags.join(", ")));
    // Within 0.1 LU, written with one decimal.
    QVERIFY2(std::abs(lufs.first().section('=', 1).toDouble() - dbfs) <= 0.15,
             qPrintable(lufs.first()));
    QVERIFY2(std::abs(peak.first().section('=', 1).toDouble() - dbfs) <= 0.2,
             qPrintable(peak.first()));
    // The encoder's own tag stays, and the audio is all there.
    QVERIFY2(tags.filter("TAG:encoder=").size() == 1, qPrintable(tags.join(", ")));
    const QStringList duration = tags.filter("duration=");
    QVERIFY(!duration.isEmpty());
    QVERIFY2(std::abs(duration.first().section('=', 1).toDouble() - 6.0) < 0.05,
             qPrintable(duration.first()));
}

void TestFlacTags::aFileWithoutRoomIsLeftAlone()
{
    QTemporaryDir folder;
    const QString path = folder.filePath("tight.flac");
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "sine=d=1", path});
    QVERIFY2(ffmpeg.waitForFinished(20000) && ffmpeg.exitCode() == 0,
             ffmpeg.readAllStandardError().constData());
    QFile before(path);
    QVERIFY(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();
    before.close();
    // Opened for writing, so that a refusal comes from the lack of room and not from the access
    // mode.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
    QVERIFY(fd >= 0);
    QString error;
    // More than the padding holds.
    QVERIFY(!FlacComments::add(fd, {{"NOTES", QString(9000, 'n')}}, &error));
    ::close(fd);
    QVERIFY(!error.isEmpty());
    QFile after(path);
    QVERIFY(after.open(QIODevice::ReadOnly));
    // Comparing every byte catches a refusal that comes only after part of the file was rewritten.
    QCOMPARE(after.readAll(), bytes);
}

void TestFlacTags::aFileThatIsNoFlacIsLeftAlone()
{
    QTemporaryDir folder;
    const QString path = folder.filePath("take.wav");
    {
        AudioFileWriter writer(AudioFileWriter::Format::Wav, 44100, 1);
        QVERIFY(writer.open(path));
        const std::vector<qint16> silence(44100, 0);
        QVERIFY(writer.write(silence.data(), 44100));
        // Tags are set before finish(), which must still succeed for a WAV file.
        writer.setTags({{"LOUDNESS_LUFS", "-23.0"}});
        QVERIFY(writer.finish());
    }
    QVERIFY(tagsOf(path).filter("LOUDNESS").isEmpty());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QString error;
    QVERIFY(!FlacComments::add(file.handle(), {{"A", "b"}}, &error));
    // The exact wording is pinned here, so changing the message means changing this test.
    QCOMPARE(error, QString("not a FLAC file"));
}

QTEST_GUILESS_MAIN(TestFlacTags)
#include "tst_flactags.moc"
