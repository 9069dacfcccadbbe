#pragma once

#include "platform/app/IMainWindow.h"

#include <QObject>

#include <functional>

class QQuickView;

// The program's window as the services see it: show, hide, minimise, resize, bring to the
// front. Its close button asks the closing handler first, which may cancel the close.
class MainWindow final : public QObject, public IMainWindow
{
    Q_OBJECT

public:
    // True cancels the close; no later handler of it runs.
    using ClosingHandler = std::function<bool()>;

    explicit MainWindow(QQuickView& window, QObject* parent = nullptr);
    ~MainWindow() override;

    void setClosingHandler(ClosingHandler closing);
    QQuickView& view() { return _window; }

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
    QQuickView& _window;
    ClosingHandler _closing;
};
