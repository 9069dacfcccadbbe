#pragma once

class Clock;
class IAlertPresenter;
class IFrameClock;
class IMainWindow;
class IWebApi;

// What every screen's view model is given by the navigator when its screen is pushed.
// Services that the screens look up by type (connection, socket service, login service,
// tray service) come from the ServiceLocator instead.
struct ScreenContext
{
    Clock& clock;
    IFrameClock& frameClock;
    IAlertPresenter& alerts;
    // The web API; tests give a fake, so no view model needs the run's client.
    IWebApi& webApi;
    // The main window; null where there is none (tests).
    IMainWindow* window = nullptr;
};
