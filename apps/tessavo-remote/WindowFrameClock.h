#pragma once

#include "shared/interfaces/EventDispatcher.h"
#include "shared/interfaces/IFrameClock.h"

#include <QElapsedTimer>
#include <QMetaObject>

class QQuickWindow;

// The window's frames as "enterFrame" events, each with the time since the previous one.
class WindowFrameClock final : public EventDispatcher, public IFrameClock
{
public:
    explicit WindowFrameClock(QQuickWindow& window);
    ~WindowFrameClock() override;
    WindowFrameClock(const WindowFrameClock&) = delete;
    WindowFrameClock& operator=(const WindowFrameClock&) = delete;

    double elapsedSeconds() const override { return _elapsed; }

private:
    void onFrame();

    QMetaObject::Connection _frames;
    QElapsedTimer _sinceLast;
    double _elapsed = 0;
};
