#pragma once

#include <pulse/mainloop-api.h>

#include <QObject>

#include <vector>

class QTimer;

// The sound server's client library run on the program's one event loop: its sockets are
// watched by socket notifiers and its timers are Qt timers. Talking to the server then needs
// no thread of its own, and a write wakes nothing but the server.
class PulseMainloop final : public QObject
{
public:
    explicit PulseMainloop(QObject* parent = nullptr);
    // The library frees its events before this goes; any left are dropped unannounced.
    ~PulseMainloop() override;
    PulseMainloop(const PulseMainloop&) = delete;
    PulseMainloop& operator=(const PulseMainloop&) = delete;

    pa_mainloop_api* api() { return &_api; }

    // Deferred calls run once per pass of the event loop while enabled.
    void armDeferred();
    void addDeferred(pa_defer_event* event);
    void dropDeferred(pa_defer_event* event);

private:
    void runDeferred();

    pa_mainloop_api _api{};
    QTimer* _deferTimer;
    std::vector<pa_defer_event*> _deferred;
    bool _runningDeferred = false;
};
