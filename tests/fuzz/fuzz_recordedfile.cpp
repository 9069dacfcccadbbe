// Reads a recorded file as the sandbox's recordings endpoint does, tag after tag. The first
// byte chooses the file's extension, which FFmpeg takes as a hint of its format.
#include "sandbox/recordings/RecordedFileReader.h"

#include <QFile>
#include <QTemporaryDir>

extern "C" {
#include <libavutil/mem.h>
}

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // A header may ask FFmpeg for any size; a cap makes that a failed read, not a smoke that
    // runs out of memory.
    static const bool capped = (av_max_alloc(64 * 1024 * 1024), true);
    Q_UNUSED(capped);
    static const QTemporaryDir folder;
    static const char* const EXTENSIONS[] = {"flv", "mp3", "wav", "m4a",
                                             "aac", "ogg", "mp4", "raw"};
    const QString path =
        folder.filePath(QStringLiteral("recording.") + QLatin1String(EXTENSIONS[data[0] & 7]));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char*>(data + 1), qint64(size - 1));
    file.close();

    RecordedFileReader reader;
    if (reader.open(path)) {
        reader.metaData();
        for (int i = 0; i < 500 && reader.next(); ++i) {
        }
    }
    QFile::remove(path);
    return 0;
}
