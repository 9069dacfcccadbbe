#pragma once

#include "PulseMainloop.h"

#include <pulse/context.h>

#include <QObject>
#include <QString>

#include <memory>

class Clock;
class Timer;
struct pa_stream;

// The program's one session with the sound server, on its event loop. Whoever plays or
// captures holds it; it is made at the first need, connects at once, and goes with the last
// holder. When the server goes away (or is not there yet) it connects again by itself, after
// a pause that doubles from RETRY_FIRST_MS up to RETRY_MAX_MS, on the clock's timers; holders
// close their streams at lost() and open them again at ready().
class PulseContext final : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 RETRY_FIRST_MS = 250;
    static constexpr qint64 RETRY_MAX_MS = 4000;

    // The session timed by this clock.
    static std::shared_ptr<PulseContext> shared(Clock& clock);
    // Ends a stream of this connection: no callback of it runs any more; null afterwards.
    static void endStream(pa_stream*& stream);
    ~PulseContext() override;

    // Valid while ready; streams are made on it.
    pa_context* context() const { return _context; }
    bool isReady() const;
    // The server was reached once and is gone now; the session is trying again.
    bool isLost() const { return _lost; }
    // The server's last error, in its words.
    QString errorText() const;
    // The pause before the pending attempt while the server is away; 0 when none is pending.
    qint64 retryDelayMs() const;
    // Attempts made since the server was last ready (the first one included).
    int attempts() const { return _attempts; }

signals:
    // Connected: at first and again after every loss.
    void ready();
    // Once per loss of a server that was ready: every stream of the session is gone.
    void lost();

private:
    explicit PulseContext(Clock& clock);
    void connectNow();
    void onState();
    void failed();
    void release();

    Clock& _clock;
    PulseMainloop _loop;
    pa_context* _context = nullptr;
    std::unique_ptr<Timer> _retry;
    qint64 _retryDelayMs = RETRY_FIRST_MS; // the pause after the next failure
    int _attempts = 0;
    bool _wasReady = false;
    bool _lost = false;
    QString _error;
};
