#pragma once

#include "shared/interfaces/EventDispatcher.h"
#include "shared/interfaces/IFrameClock.h"

#include <QObject>
#include <QPointer>

#include <memory>

class Clock;
class QQuickWindow;
class Timer;

// The window's frames as "enterFrame" events with each frame's duration. While anything
// listens the clock ticks at the screen's rate; the window draws only what a tick changed,
// so a needle that did not move costs no frame, and a hidden window draws nothing.
class FrameClock final : public QObject, public EventDispatcher, public IFrameClock
{
    Q_OBJECT

public:
    FrameClock(QQuickWindow* window, Clock& clock, QObject* parent = nullptr);
    ~FrameClock() override;

    ListenerHandle addEventListener(const QString& type, EventListener listener) override;
    ListenerHandle addEventListener(const QString& type, const QObject* context,
                                    EventListener listener) override;

    double elapsedSeconds() const override { return _elapsed; }
    // Frames raised so far.
    quint64 frameCount() const { return _frames; }

protected:
    // The last frame listener going stops the ticks.
    void listenerRemoved(const QString& type) override;

private:
    void onTick();
    void startTicking();
    double nominalFrameSeconds() const;

    QPointer<QQuickWindow> _window;
    Clock& _clock;
    std::unique_ptr<Timer> _ticker; // runs while anything listens
    qint64 _lastFrameMs = -1;
    double _elapsed = 0.0;
    quint64 _frames = 0;
};
