/*
 * Forwards the service-facing window calls to the wrapped QQuickView and filters its events, so
 * that a close request goes through the handler before the window sees it.
 */
#include "MainWindow.h"

#include <QEvent>
#include <QQuickView>

MainWindow::MainWindow(QQuickView& window, QObject* parent) : QObject(parent), _window(window) {}

MainWindow::~MainWindow()
{
    _window.removeEventFilter(this);
}

void MainWindow::setClosingHandler(ClosingHandler closing)
{
    // Installed with the first handler; a later one only replaces it.
    if (!_closing)
        _window.installEventFilter(this);
    _closing = std::move(closing);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The handler runs last in this chain, so only for this window's close events.
    if (watched == &_window && event->type() == QEvent::Close && _closing && _closing()) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void MainWindow::show()
{
    _window.show();
}

void MainWindow::hide()
{
    _window.hide();
}

void MainWindow::minimize()
{
    _window.showMinimized();
}

void MainWindow::resize(int width, int height)
{
    _window.resize(width, height);
}

void MainWindow::activate()
{
    // Raising alone would not bring a minimized window back, so it is restored first.
    if (_window.windowState() & Qt::WindowMinimized)
        _window.showNormal();
    _window.show();
    _window.raise();
    _window.requestActivate();
}

bool MainWindow::isVisible() const
{
    return _window.isVisible();
}

bool MainWindow::isMinimized() const
{
    return _window.windowState() & Qt::WindowMinimized;
}
