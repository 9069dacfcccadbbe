/*
 * Turns each afterAnimating signal of the window into an ENTER_FRAME event with the seconds since
 * the last one, and asks the window for the next frame itself.
 */
#include "WindowFrameClock.h"

#include "shared/interfaces/Event.h"

#include <QQuickWindow>

WindowFrameClock::WindowFrameClock(QQuickWindow& window)
{
    QQuickWindow* shown = &window;
    _frames = QObject::connect(shown, &QQuickWindow::afterAnimating, shown, [this, shown] {
        onFrame();
        // The levels change without anything else asking for a frame.
        shown->update();
    });
}

WindowFrameClock::~WindowFrameClock()
{
    QObject::disconnect(_frames);
}

void WindowFrameClock::onFrame()
{
    // The first frame has no predecessor, so it reports 0 seconds and just starts the timer.
    const double seconds = _sinceLast.isValid() ? _sinceLast.restart() / 1000.0 : 0.0;
    if (!_sinceLast.isValid())
        _sinceLast.start();
    _elapsed += seconds;
    dispatchEvent(Event(ENTER_FRAME, false, seconds));
}
