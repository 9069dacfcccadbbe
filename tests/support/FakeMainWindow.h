/*
 * Turns window calls into public state that tests read directly. The window starts visible,
 * activate() ends minimizing but does not touch visible, and resize() leaves no trace.
 */
#pragma once

#include "platform/app/IMainWindow.h"

// A window that only remembers what it was told.
class FakeMainWindow final : public IMainWindow
{
public:
    void show() override { visible = true; }
    void hide() override { visible = false; }
    void minimize() override { minimized = true; }
    void resize(int, int) override {}
    void activate() override
    {
        minimized = false;
        ++activations;
    }
    bool isVisible() const override { return visible; }
    bool isMinimized() const override { return minimized; }

    bool visible = true;
    bool minimized = false;
    int activations = 0;
};
