// A recording never holds its caller on the disk: closing it returns while the writer thread is
// still held, and the file is whole, length and tags, once the writer has gone on and ended.
#include "platform/audio/AudioFileRecorder.h"
#include "platform/audio/RecordingThread.h"
#include "platform/rtmp/FlvAudioHeader.h"

#include <QFileInfo>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cmath>

namespace {

// 20 ms of a 1 kHz tone at -12 dBFS, 16-bit little-endian mono PCM.
QByteArray toneMessage()
{
    const int rate = AudioFileRecorder::RATE;
    QByteArray message(
        1, static_cast<char>(
               FlvAudioHeader::make(FlvAudioHeader::PcmLittleEndian, rate, true, false).byte()));
    for (int i = 0; i < rate / 50; ++i) {
        const auto sample =
            static_cast<qint16>(std::lround(8231 * std::sin(2 * M_PI * 1000 * i / rate)));
        message.append(static_cast<char>(sample & 0xff));
        message.append(static_cast<char>((sample >> 8) & 0xff));
    }
    return message;
}

// ffprobe's duration and tags of the file, "KEY=value" each.
QStringList probe(const QString& path)
{
    QProcess ffprobe;
    ffprobe.start("ffprobe", {"-v", "error", "-show_entries", "format_tags:format=duration", "-of",
                              "default=noprint_wrappers=1", path});
    if (!ffprobe.waitForFinished(20000) || ffprobe.exitCode() != 0)
        return {"failed: " + QString::fromUtf8(ffprobe.readAllStandardError())};
    return QString::fromUtf8(ffprobe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// Holds a writer thread, as a stalled disk does, until released; never past a bound, so
// that a caller that waits for the disk fails the test rather than hanging it. Outlives the
// thread it holds.
class DiskStall
{
public:
    void hold(RecordingThread& writer)
    {
        writer.post([this] {
            _releasedInTime = _release.tryAcquire(1, 20000);
            _over = true;
        });
    }
    void release() { _release.release(); }
    bool isOver() const { return _over; }
    bool releasedInTime() const { return _releasedInTime; }

private:
    QSemaphore _release;
    std::atomic<bool> _over{false};
    std::atomic<bool> _releasedInTime{false};
};

} // namespace

class TestAudioFileRecorder : public QObject
{
    Q_OBJECT

private slots:
    void closingDoesNotWaitForTheDisk()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("take.flac");
        DiskStall stall;
        {
            RecordingThread writer;
            stall.hold(writer);
            {
                AudioFileRecorder recorder(AudioFileWriter::Format::Flac, path, writer);
                const QByteArray message = toneMessage();
                for (int i = 0; i < 150; ++i)
                    recorder.pushAudio(quint32(i * 20), message);
            }
            // Closed, and the writer has not even created the file yet.
            QVERIFY(!stall.isOver());
            QVERIFY(!QFileInfo::exists(path));
            stall.release();
            // Ending the thread, as the program does when it ends, waits for the file.
        }
        QVERIFY(stall.releasedInTime());
        const QStringList tags = probe(path);
        const QStringList duration = tags.filter("duration=");
        QVERIFY2(duration.size() == 1, qPrintable(tags.join(", ")));
        QVERIFY2(std::abs(duration.first().section('=', 1).toDouble() - 3.0) < 0.05,
                 qPrintable(duration.first()));
        QVERIFY2(tags.filter("TAG:" + AudioFileRecorder::LOUDNESS_TAG + "=").size() == 1,
                 qPrintable(tags.join(", ")));
        QVERIFY2(tags.filter("TAG:" + AudioFileRecorder::TRUE_PEAK_TAG + "=").size() == 1,
                 qPrintable(tags.join(", ")));
    }

    void aFailureAfterTheRecorderIsGoneReachesNobody()
    {
        QTemporaryDir folder;
        // No such folder: the writer fails to create the file once the recorder has gone.
        const QString path = folder.filePath("missing/take.wav");
        {
            DiskStall stall;
            RecordingThread writer;
            stall.hold(writer);
            {
                AudioFileRecorder recorder(AudioFileWriter::Format::Wav, path, writer);
                recorder.pushAudio(0, toneMessage());
            }
            stall.release();
        }
        // What the writer posted to the recorder, if anything, is run now.
        QCoreApplication::processEvents();
        QVERIFY(!QFileInfo::exists(path));
    }
};

QTEST_GUILESS_MAIN(TestAudioFileRecorder)
#include "tst_audiofilerecorder.moc"
