#pragma once

// The application's main window as the services see it (tray, shell), so they are tested
// with a fake one. The screens' window implements it.
class IMainWindow
{
public:
    virtual ~IMainWindow() = default;

    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void minimize() = 0;
    virtual void resize(int width, int height) = 0;
    // Brings the window to the front and gives it the focus.
    virtual void activate() = 0;
    virtual bool isVisible() const = 0;
    virtual bool isMinimized() const = 0;
};
