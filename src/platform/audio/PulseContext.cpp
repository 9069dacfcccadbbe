/*
 * Holds the connection to the sound server and renews it after a failure. connectNow() makes a
 * fresh context, onState() hears how it fares, and failed() starts the retry timer, which leads
 * back to connectNow(). ready() and lost() tell the holders when streams can exist. The callbacks
 * arrive through _loop, so the context must be released before that member goes.
 */
#include "PulseContext.h"

#include "AudioLog.h"

#include "platform/time/Clock.h"
#include "platform/time/Timer.h"

#include <pulse/error.h>
#include <pulse/stream.h>

#include <QCoreApplication>

std::shared_ptr<PulseContext> PulseContext::shared(Clock& clock)
{
    // A weak pointer, so this function does not keep the session alive. A call with another clock
    // makes a new session and remembers that one; holders of the earlier one keep it.
    static std::weak_ptr<PulseContext> current;
    std::shared_ptr<PulseContext> context = current.lock();
    if (!context || &context->_clock != &clock) {
        context.reset(new PulseContext(clock));
        current = context;
    }
    return context;
}

void PulseContext::endStream(pa_stream*& stream)
{
    if (!stream)
        return;
    // Disconnecting changes the stream's state, so the callbacks are removed first; otherwise the
    // owner would be told of an end it asked for.
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    stream = nullptr;
}

PulseContext::PulseContext(Clock& clock) : _clock(clock), _retry(clock.createTimer(0, false))
{
    _retry->setCallback([this] { connectNow(); });
    connectNow();
}

PulseContext::~PulseContext()
{
    release();
}

void PulseContext::release()
{
    if (!_context)
        return;
    pa_context_set_state_callback(_context, nullptr, nullptr);
    pa_context_disconnect(_context);
    pa_context_unref(_context);
    _context = nullptr;
}

void PulseContext::connectNow()
{
    // A failed connection is released here, from a timer, never inside its own callback.
    release();
    ++_attempts;
    const QByteArray name = QCoreApplication::applicationName().toUtf8();
    _context = pa_context_new(_loop.api(), name.isEmpty() ? "tessavo" : name.constData());
    if (!_context) {
        _error = QStringLiteral("out of memory");
        failed();
        return;
    }
    // Set before connecting, so that a state change during the connect call is not missed.
    pa_context_set_state_callback(
        _context, [](pa_context*, void* self) { static_cast<PulseContext*>(self)->onState(); },
        this);
    if (pa_context_connect(_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        _error = QString::fromUtf8(pa_strerror(pa_context_errno(_context)));
        failed();
    }
}

bool PulseContext::isReady() const
{
    return _context && pa_context_get_state(_context) == PA_CONTEXT_READY;
}

qint64 PulseContext::retryDelayMs() const
{
    // Asks the timer, since _retryDelayMs has already moved on: after the first failure 250 ms are
    // pending while the field says 500.
    return _retry->isActive() ? _retry->interval() : 0;
}

QString PulseContext::errorText() const
{
    return _error.isEmpty() && _context ? QString::fromUtf8(pa_strerror(pa_context_errno(_context)))
                                        : _error;
}

void PulseContext::onState()
{
    const pa_context_state_t state = pa_context_get_state(_context);
    if (state == PA_CONTEXT_READY) {
        if (_lost)
            qCDebug(lcAudio).noquote() << "Sound server back after" << _attempts << "attempts";
        // All state is reset before ready() is emitted, so handlers see a working session and a
        // later loss starts again at the shortest pause.
        _error.clear();
        _wasReady = true;
        _lost = false;
        _attempts = 0;
        _retryDelayMs = RETRY_FIRST_MS;
        emit ready();
    } else if (!PA_CONTEXT_IS_GOOD(state)) {
        _error = QString::fromUtf8(pa_strerror(pa_context_errno(_context)));
        failed();
    }
}

void PulseContext::failed()
{
    if (_retry->isActive())
        return; // a connect that failed at once reports again from its callback
    // True just for the first failure after a ready connection; failed retries after it do not
    // emit lost() again.
    const bool wasUp = _wasReady && !_lost;
    _retry->setInterval(_retryDelayMs);
    _retry->start();
    // The pauses run 250, 500, 1000, 2000, 4000 and then stay at 4000 ms.
    _retryDelayMs = qMin(RETRY_MAX_MS, _retryDelayMs * 2);
    if (!wasUp) {
        // Later attempts stay quiet, so a long absence does not fill the log.
        if (_attempts == 1)
            qCDebug(lcAudio).noquote() << "No sound server yet:" << _error;
        return;
    }
    qCWarning(lcAudio).noquote() << "Sound server connection lost:" << _error;
    _lost = true;
    emit lost();
}
