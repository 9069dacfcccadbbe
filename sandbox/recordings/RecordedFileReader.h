#pragma once

#include "FlvAudioTag.h"

#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

// Reads the audio of a recorded file as FLV audio tags. Codecs that FLV carries (AAC, MP3,
// Speex, Nellymoser, linear PCM at FLV rates) pass through; any other audio FFmpeg can decode
// is sent as 16-bit linear PCM at 44.1 kHz.
class RecordedFileReader
{
public:
    RecordedFileReader();
    ~RecordedFileReader();
    RecordedFileReader(const RecordedFileReader&) = delete;
    RecordedFileReader& operator=(const RecordedFileReader&) = delete;

    bool open(const QString& path);
    QString errorString() const { return _error; }

    // The codec set-up message players need first (AAC only), else empty.
    QByteArray sequenceHeader() const;
    // "onMetaData" members: duration, audiocodecid, audiosamplerate, stereo.
    QVariantMap metaData() const;
    bool isTranscoded() const;

    // The next tag, or nothing at the end or on a read error (then errorString() is set).
    std::optional<FlvAudioTag> next();

private:
    struct Private;
    std::unique_ptr<Private> _d;
    QString _error;
};
