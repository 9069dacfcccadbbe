/*
 * Turns a window's animation ticks into timed events and keeps the window drawing while they are
 * wanted. Adding a frame listener requests a frame; onFrame() measures it, dispatches it and
 * requests the next one if listeners remain. The request goes out at once or through the
 * single-shot pacer.
 */
#include "FrameClock.h"

#include "FramePacing.h"

#include "shared/interfaces/Event.h"

#include <QQuickWindow>
#include <QScreen>

#include <cstdint>

FrameClock::FrameClock(QQuickWindow* window, QObject* parent) : QObject(parent), _window(window)
{
    _time.start();
    _pacer.setSingleShot(true);
    _pacer.setTimerType(Qt::PreciseTimer);
    connect(&_pacer, &QTimer::timeout, this, [this] {
        if (_window)
            _window->update();
    });
    // Emitted on this thread once per frame, whichever render loop draws.
    connect(window, &QQuickWindow::afterAnimating, this, &FrameClock::onFrame);
}

FrameClock::~FrameClock() = default;

ListenerHandle FrameClock::addEventListener(const QString& type, EventListener listener)
{
    const ListenerHandle handle = EventDispatcher::addEventListener(type, std::move(listener));
    // An idle window may draw nothing by itself, so the first listener has to start the loop.
    if (type == ENTER_FRAME)
        requestFrame();
    return handle;
}

ListenerHandle FrameClock::addEventListener(const QString& type, const QObject* context,
                                            EventListener listener)
{
    const ListenerHandle handle =
        EventDispatcher::addEventListener(type, context, std::move(listener));
    if (type == ENTER_FRAME)
        requestFrame();
    return handle;
}

double FrameClock::nominalFrameSeconds() const
{
    const QScreen* screen = _window ? _window->screen() : nullptr;
    // A missing screen or a rate of 1 or less falls back to 60.
    const double rate = screen && screen->refreshRate() > 1.0 ? screen->refreshRate() : 60.0;
    return 1.0 / rate;
}

void FrameClock::onFrame()
{
    const qint64 now = _time.nsecsElapsed();
    // After a pause (nobody listened) the first frame counts as one frame, not the pause.
    const double seconds =
        _running && _lastFrameNs >= 0 ? double(now - _lastFrameNs) / 1e9 : nominalFrameSeconds();
    // Stored even when nobody listens, because requestFrame() measures its wait from it.
    _lastFrameNs = now;
    if (!hasEventListener(ENTER_FRAME)) {
        _running = false;
        return;
    }
    _elapsed += seconds;
    ++_frames;
    // False means a listener destroyed this clock, so no member may be touched afterwards.
    if (!dispatchEvent(Event(ENTER_FRAME, false, seconds)))
        return;
    _running = hasEventListener(ENTER_FRAME);
    if (_running)
        requestFrame();
}

void FrameClock::requestFrame()
{
    if (!_window)
        return;
    // At 60 Hz, 1 ms after a frame began, 16.67 - 4 - 1 leaves 11.67 ms, rounded up to 12. Before
    // the first frame the huge value gives no wait.
    const qint64 since = _lastFrameNs >= 0 ? _time.nsecsElapsed() - _lastFrameNs : INT64_MAX;
    const int delay = FramePacing::delayMs(since, qint64(nominalFrameSeconds() * 1e9));
    if (delay == 0)
        _window->update();
    else if (!_pacer.isActive())
        _pacer.start(delay);
}
