/*
 * Holds the connection to the sound server that playback and capture share. shared() hands out the
 * living connection or makes a new one, and the constructor starts connecting without waiting. The
 * outcome arrives later through onState(), which emits ready() or failed(). Until then isReady()
 * and hasFailed() are both false, so a user checks both and then waits for the signals.
 */
#include "PulseContext.h"

#include "AudioLog.h"

#include <pulse/error.h>
#include <pulse/stream.h>

#include <QCoreApplication>

std::shared_ptr<PulseContext> PulseContext::shared()
{
    // A weak pointer, so that this static does not itself keep the connection open.
    static std::weak_ptr<PulseContext> current;
    std::shared_ptr<PulseContext> context = current.lock();
    // Holders of a failed connection keep their old object; only new callers get the replacement.
    if (!context || context->hasFailed()) {
        context.reset(new PulseContext);
        current = context;
    }
    return context;
}

void PulseContext::endStream(pa_stream*& stream)
{
    if (!stream)
        return;
    // Callbacks go first, because disconnecting changes the stream's state and would otherwise
    // call back into an owner that is closing.
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    stream = nullptr;
}

PulseContext::PulseContext()
{
    const QByteArray name = QCoreApplication::applicationName().toUtf8();
    _context = pa_context_new(_loop.api(), name.isEmpty() ? "tessavo" : name.constData());
    if (!_context)
        return;
    pa_context_set_state_callback(
        _context, [](pa_context*, void* self) { static_cast<PulseContext*>(self)->onState(); },
        this);
    if (pa_context_connect(_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        qCDebug(lcAudio).noquote() << "No sound server:" << errorText();
}

PulseContext::~PulseContext()
{
    if (!_context)
        return;
    // This runs before _loop is destroyed, so the library can still free its events through it.
    pa_context_set_state_callback(_context, nullptr, nullptr);
    pa_context_disconnect(_context);
    pa_context_unref(_context);
}

bool PulseContext::isReady() const
{
    return _context && pa_context_get_state(_context) == PA_CONTEXT_READY;
}

bool PulseContext::hasFailed() const
{
    // Connecting, authorizing and setting the name count as good states, so a connection still
    // under way has not failed.
    return !_context || !PA_CONTEXT_IS_GOOD(pa_context_get_state(_context));
}

QString PulseContext::errorText() const
{
    return _context ? QString::fromUtf8(pa_strerror(pa_context_errno(_context)))
                    : QStringLiteral("out of memory");
}

void PulseContext::onState()
{
    const pa_context_state_t state = pa_context_get_state(_context);
    if (state == PA_CONTEXT_READY) {
        emit ready();
    } else if (!PA_CONTEXT_IS_GOOD(state)) {
        qCDebug(lcAudio).noquote() << "Sound server connection lost:" << errorText();
        emit failed();
    }
}
