#pragma once

#include "shared/interfaces/EventDispatcher.h"
#include "shared/interfaces/IFrameClock.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QQuickWindow;

// The window's frames as "enterFrame" events with each frame's duration. While anything
// listens the window keeps drawing frames, at most at the screen's rate; with no listener it
// draws only what changed.
class FrameClock final : public QObject, public EventDispatcher, public IFrameClock
{
    Q_OBJECT

public:
    explicit FrameClock(QQuickWindow* window, QObject* parent = nullptr);
    ~FrameClock() override;

    ListenerHandle addEventListener(const QString& type, EventListener listener) override;
    ListenerHandle addEventListener(const QString& type, const QObject* context,
                                    EventListener listener) override;

    double elapsedSeconds() const override { return _elapsed; }
    // Frames raised so far.
    quint64 frameCount() const { return _frames; }

private:
    void onFrame();
    void requestFrame();
    double nominalFrameSeconds() const;

    QPointer<QQuickWindow> _window;
    QElapsedTimer _time;
    QTimer _pacer; // holds the next request on a display that does not pace its frames
    qint64 _lastFrameNs = -1;
    bool _running = false; // the last frame had listeners, so the next follows it at once
    double _elapsed = 0.0;
    quint64 _frames = 0;
};
