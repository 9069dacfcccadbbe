/*
 * Turns timer ticks into frame events that carry the seconds since the frame before. Adding a
 * frame listener starts the timer; it stops when the last one is removed, or at a tick that finds
 * none. Time and frame count are updated before the event goes out, so a listener reads totals
 * that include the current frame.
 */
#include "FrameClock.h"

#include "platform/time/Clock.h"
#include "shared/interfaces/Event.h"

#include <QQuickWindow>
#include <QScreen>

#include <algorithm>
#include <cmath>

FrameClock::FrameClock(QQuickWindow* window, Clock& clock, QObject* parent)
    : QObject(parent), _window(window), _clock(clock)
{
}

FrameClock::~FrameClock() = default;

ListenerHandle FrameClock::addEventListener(const QString& type, EventListener listener)
{
    const ListenerHandle handle = EventDispatcher::addEventListener(type, std::move(listener));
    if (type == ENTER_FRAME)
        startTicking();
    return handle;
}

ListenerHandle FrameClock::addEventListener(const QString& type, const QObject* context,
                                            EventListener listener)
{
    const ListenerHandle handle =
        EventDispatcher::addEventListener(type, context, std::move(listener));
    if (type == ENTER_FRAME)
        startTicking();
    return handle;
}

double FrameClock::nominalFrameSeconds() const
{
    const QScreen* screen = _window ? _window->screen() : nullptr;
    // No window, no screen or a rate of 1 Hz or less counts as 60 Hz.
    const double rate = screen && screen->refreshRate() > 1.0 ? screen->refreshRate() : 60.0;
    return 1.0 / rate;
}

void FrameClock::startTicking()
{
    // A further listener must not reset the last frame time, or the next frame would report the
    // nominal duration instead of the measured one.
    if (_ticker && _ticker->isActive())
        return;
    // The timer takes whole milliseconds: 60 Hz gives 16.67, rounded to 17.
    const qint64 periodMs = std::max<qint64>(1, std::lround(nominalFrameSeconds() * 1000.0));
    if (!_ticker) {
        _ticker = _clock.createTimer(periodMs);
        _ticker->setCallback([this] { onTick(); });
    }
    _ticker->setInterval(periodMs);
    // After a pause (nobody listened) the first frame counts as one frame, not the pause.
    _lastFrameMs = -1;
    _ticker->start();
}

void FrameClock::onTick()
{
    // Checked before the totals change, so a tick nobody hears adds no time.
    if (!hasEventListener(ENTER_FRAME)) {
        _ticker->stop();
        return;
    }
    const qint64 now = _clock.monotonicMs();
    const double seconds =
        _lastFrameMs >= 0 ? double(now - _lastFrameMs) / 1000.0 : nominalFrameSeconds();
    _lastFrameMs = now;
    _elapsed += seconds;
    ++_frames;
    dispatchEvent(Event(ENTER_FRAME, false, seconds));
}

void FrameClock::listenerRemoved(const QString& type)
{
    if (type == ENTER_FRAME && _ticker && !hasEventListener(ENTER_FRAME))
        _ticker->stop();
}
