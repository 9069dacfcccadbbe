#pragma once

#include "RecordedFileReader.h"

#include "sandbox/server/ServerStream.h"

#include <memory>
#include <optional>

class Clock;
class Timer;

// One recorded file playing on one stream, sent in real time a little ahead of the player
// (its buffer time), and ended with "NetStream.Play.Stop" and "NetStream.Buffer.Empty".
class RecordedPlayback final : public ServerStream::Attachment
{
public:
    static constexpr qint64 TICK_MS = 20;
    static constexpr quint32 MIN_LEAD_MS = 200;
    static constexpr quint32 MAX_LEAD_MS = 5000;

    RecordedPlayback(ServerStream& stream, std::unique_ptr<RecordedFileReader> reader,
                     Clock& clock);
    ~RecordedPlayback() override;

    void start();
    bool isFinished() const { return _finished; }
    quint64 tagsSent() const { return _tagsSent; }

private:
    void tick();
    void finish();

    ServerStream& _stream;
    std::unique_ptr<RecordedFileReader> _reader;
    Clock& _clock;
    std::unique_ptr<Timer> _timer;
    std::optional<FlvAudioTag> _next;
    qint64 _startedAt = 0;
    quint32 _lastTimestamp = 0;
    quint64 _tagsSent = 0;
    bool _finished = false;
};
