/*
 * Runs one recording stream on the shared PulseContext and passes its samples to a callback.
 * start() joins the session and follows its lost() and ready() signals, which close and reopen the
 * stream. Once the stream is connected, the sound library calls onState() for failures and
 * onReadable() for data. A failure of the stream itself closes it and emits failed(), with no new
 * try from here.
 */
#include "PulseCapture.h"

#include "PulseContext.h"

#include <pulse/error.h>
#include <pulse/stream.h>

PulseCapture::PulseCapture(Clock& clock, const QByteArray& source, int sampleRate,
                           qint64 fragmentMs, Callback callback, QObject* parent)
    : QObject(parent), _clock(clock), _source(source), _rate(sampleRate), _fragmentMs(fragmentMs),
      _callback(std::move(callback))
{
}

PulseCapture::~PulseCapture()
{
    // The stream's callbacks hold a bare pointer to this object, so they are detached while it and
    // its context still exist.
    closeStream();
}

void PulseCapture::start()
{
    _context = PulseContext::shared(_clock);
    connect(_context.get(), &PulseContext::lost, this, [this] {
        _error = QStringLiteral("sound server lost: ") + _context->errorText();
        closeStream();
        emit serverChanged(false);
    });
    connect(_context.get(), &PulseContext::ready, this, [this] {
        openStream();
        emit serverChanged(true);
    });
    // The session may have been ready before this capture joined; no ready() comes for that, so
    // the stream is opened here.
    if (_context->isReady())
        openStream();
}

void PulseCapture::openStream()
{
    if (_stream || !_context->isReady())
        return;
    pa_sample_spec format{PA_SAMPLE_S16NE, uint32_t(_rate), 1};
    _stream = pa_stream_new(_context->context(), "Cue capture", &format, nullptr);
    if (!_stream) {
        _error = _context->errorText();
        emit failed(false);
        return;
    }
    pa_stream_set_state_callback(
        _stream, [](pa_stream*, void* self) { static_cast<PulseCapture*>(self)->onState(); }, this);
    pa_stream_set_read_callback(
        _stream,
        [](pa_stream*, size_t, void* self) { static_cast<PulseCapture*>(self)->onReadable(); },
        this);
    // The value -1 leaves a field to the server. Only the fragment size is set: 20 ms at 16000 Hz
    // is 320 samples of two bytes, so 640 bytes.
    pa_buffer_attr attributes{};
    attributes.maxlength = uint32_t(-1);
    attributes.tlength = uint32_t(-1);
    attributes.prebuf = uint32_t(-1);
    attributes.minreq = uint32_t(-1);
    attributes.fragsize = uint32_t(pa_usec_to_bytes(pa_usec_t(_fragmentMs) * 1000, &format));
    // A null name asks for the server's default source.
    if (pa_stream_connect_record(_stream, _source.isEmpty() ? nullptr : _source.constData(),
                                 &attributes, PA_STREAM_ADJUST_LATENCY) < 0) {
        _error = _context->errorText();
        closeStream();
        emit failed(false);
    }
}

void PulseCapture::closeStream()
{
    PulseContext::endStream(_stream);
}

void PulseCapture::onState()
{
    if (pa_stream_get_state(_stream) != PA_STREAM_FAILED)
        return;
    // Stream errors are kept on the context, so the code is read before closing can change it.
    const int code = pa_context_errno(_context->context());
    _error = QString::fromUtf8(pa_strerror(code));
    closeStream();
    emit failed(code == PA_ERR_ACCESS);
}

void PulseCapture::onReadable()
{
    // Every block the server has sent, then handed over at once: the callback may end the
    // capture, and so this object, so it comes last.
    QByteArray heard;
    while (_stream && pa_stream_readable_size(_stream) > 0) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(_stream, &data, &bytes) < 0 || bytes == 0)
            break;
        // A hole (data lost) counts as nothing heard.
        if (data)
            heard.append(static_cast<const char*>(data), qsizetype(bytes));
        // A hole has a size but no data, and must be dropped as well or the next peek would return
        // it again.
        pa_stream_drop(_stream);
    }
    if (heard.isEmpty() || !_callback)
        return;
    // A copy, because _callback goes with this object if the call ends the capture.
    const Callback callback = _callback;
    callback(heard.constData(), heard.size());
}
