/*
 * Passes the window calls on to a QWindow it does not own, and filters that window's events to
 * catch its close.
 */
#include "RemoteMainWindow.h"

#include <QEvent>
#include <QWindow>

RemoteMainWindow::RemoteMainWindow(QWindow& window, Closing closing)
    : _window(window), _closing(std::move(closing))
{
    _window.installEventFilter(this);
}

void RemoteMainWindow::show()
{
    // A minimized window is restored to its normal state, which activate() relies on before
    // raising it.
    if (_window.windowState() & Qt::WindowMinimized)
        _window.showNormal();
    else
        _window.show();
}

void RemoteMainWindow::hide()
{
    _window.hide();
}

void RemoteMainWindow::minimize()
{
    _window.showMinimized();
}

void RemoteMainWindow::resize(int width, int height)
{
    _window.resize(width, height);
}

void RemoteMainWindow::activate()
{
    show();
    _window.raise();
    _window.requestActivate();
}

bool RemoteMainWindow::isVisible() const
{
    return _window.isVisible();
}

bool RemoteMainWindow::isMinimized() const
{
    return _window.windowState() & Qt::WindowMinimized;
}

bool RemoteMainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Ignoring the event tells Qt the close is refused, and returning true keeps it from the
    // window. Without a handler the close goes ahead.
    if (watched == &_window && event->type() == QEvent::Close && _closing && _closing()) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
