#pragma once

#include "platform/app/IMainWindow.h"

#include <QObject>

#include <functional>

class QWindow;

// The remote's window as the tray and the one-copy handover see it. Its close button asks
// first: the answer may keep it open (a primary receiver's account runs the exit sequence).
class RemoteMainWindow final : public QObject, public IMainWindow
{
public:
    // true when the close is to be cancelled.
    using Closing = std::function<bool()>;

    RemoteMainWindow(QWindow& window, Closing closing);

    void show() override;
    void hide() override;
    void minimize() override;
    void resize(int width, int height) override;
    void activate() override;
    bool isVisible() const override;
    bool isMinimized() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWindow& _window;
    Closing _closing;
};
