#pragma once

#include "shared/interfaces/IEventDispatcher.h"

// What the navigator asks of every screen's view model. A screen hands its intents to the
// shell as bubbling events ("doLogout", "close"), which the navigator passes on.
class IScreen : public virtual IEventDispatcher
{
public:
    ~IScreen() override = default;

    // The screen is popped: it stops following everything at once, before its item goes
    // (also when that is later); nothing else is asked of it afterwards.
    virtual void dispose() = 0;
    // The main window is closing while the screen shows: it keeps what it saves.
    virtual void windowClosing() = 0;
};
