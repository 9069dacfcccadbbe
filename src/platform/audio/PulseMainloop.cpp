/*
 * Lets the PulseAudio client library run on Qt's event loop by filling in its table of main loop
 * functions. Sockets become pairs of QSocketNotifier, timed events become single-shot QTimers, and
 * deferred events sit in a list that runDeferred() walks. The library gets back pointers to the
 * event structs and frees them through the same table. Since it may free an event from within that
 * event's own callback, Qt objects are deleted later and deferred events are only marked during a
 * pass.
 */
#include "PulseMainloop.h"

#include <QAbstractEventDispatcher>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/time.h>

#include <algorithm>

// The library only declares this type and leaves its contents to the main loop. ioNew() fills the
// first four fields by position, so their order matters; the same holds for the two structs below.
struct pa_io_event
{
    PulseMainloop* loop;
    int fd;
    pa_io_event_cb_t callback;
    void* userdata;
    pa_io_event_destroy_cb_t destroy = nullptr;
    QSocketNotifier* readable = nullptr;
    QSocketNotifier* writable = nullptr;
};

struct pa_time_event
{
    PulseMainloop* loop;
    pa_time_event_cb_t callback;
    void* userdata;
    pa_time_event_destroy_cb_t destroy = nullptr;
    QTimer* timer = nullptr;
    // The time asked for, kept because the callback is given it again.
    timeval due{};
};

struct pa_defer_event
{
    PulseMainloop* loop;
    pa_defer_event_cb_t callback;
    void* userdata;
    pa_defer_event_destroy_cb_t destroy = nullptr;
    bool enabled = true;
    // Freed during a pass; runDeferred() skips it and deletes it at the end.
    bool dead = false;
};

namespace {

PulseMainloop* loopOf(pa_mainloop_api* api)
{
    return static_cast<PulseMainloop*>(api->userdata);
}

// A notifier deleted in its own signal would be used after it is gone: it goes later.
void retire(QObject* object)
{
    if (!object)
        return;
    object->disconnect();
    object->deleteLater();
}

void ioEnable(pa_io_event* event, pa_io_event_flags_t events)
{
    // A hang-up makes a socket readable, so the read notifier covers it too, and the callback
    // hears of it as input.
    event->readable->setEnabled((events & (PA_IO_EVENT_INPUT | PA_IO_EVENT_HANGUP)) != 0);
    event->writable->setEnabled((events & PA_IO_EVENT_OUTPUT) != 0);
}

pa_io_event* ioNew(pa_mainloop_api* api, int fd, pa_io_event_flags_t events,
                   pa_io_event_cb_t callback, void* userdata)
{
    auto* event = new pa_io_event{loopOf(api), fd, callback, userdata};
    event->readable = new QSocketNotifier(fd, QSocketNotifier::Read, event->loop);
    event->writable = new QSocketNotifier(fd, QSocketNotifier::Write, event->loop);
    // The lambdas hold the bare event. retire() cuts these connections, so none can run after
    // ioFree() has deleted it.
    QObject::connect(event->readable, &QSocketNotifier::activated, event->loop, [api, event] {
        event->callback(api, event, event->fd, PA_IO_EVENT_INPUT, event->userdata);
    });
    QObject::connect(event->writable, &QSocketNotifier::activated, event->loop, [api, event] {
        event->callback(api, event, event->fd, PA_IO_EVENT_OUTPUT, event->userdata);
    });
    ioEnable(event, events);
    return event;
}

void ioFree(pa_io_event* event)
{
    // The library closes the socket next: a notifier still watching it until it goes would
    // be polled on a closed socket.
    event->readable->setEnabled(false);
    event->writable->setEnabled(false);
    retire(event->readable);
    retire(event->writable);
    // Runs while the event still exists, because the library's function is given the pointer.
    if (event->destroy)
        event->destroy(event->loop->api(), event, event->userdata);
    delete event;
}

void ioSetDestroy(pa_io_event* event, pa_io_event_destroy_cb_t destroy)
{
    event->destroy = destroy;
}

void timeRestart(pa_time_event* event, const timeval* due)
{
    if (!due) {
        event->timer->stop();
        return;
    }
    event->due = *due;
    timeval now{};
    gettimeofday(&now, nullptr);
    // QTimer takes a delay, not a point in time. Rounding up keeps the timer from firing early:
    // 1500 microseconds become 2 ms. A time already past gives 0 and fires on the next pass, and
    // the cap of one day, 86400000 ms, fits an int.
    const qint64 micros = qint64(due->tv_sec - now.tv_sec) * 1000000 + (due->tv_usec - now.tv_usec);
    event->timer->start(int(std::clamp<qint64>((micros + 999) / 1000, 0, 24 * 3600 * 1000)));
}

pa_time_event* timeNew(pa_mainloop_api* api, const timeval* due, pa_time_event_cb_t callback,
                       void* userdata)
{
    auto* event = new pa_time_event{loopOf(api), callback, userdata};
    event->timer = new QTimer(event->loop);
    event->timer->setSingleShot(true);
    event->timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(event->timer, &QTimer::timeout, event->loop, [api, event] {
        // Copied because the callback may restart the event, which overwrites due, or free it.
        const timeval due = event->due;
        event->callback(api, event, &due, event->userdata);
    });
    timeRestart(event, due);
    return event;
}

void timeFree(pa_time_event* event)
{
    retire(event->timer);
    if (event->destroy)
        event->destroy(event->loop->api(), event, event->userdata);
    delete event;
}

void timeSetDestroy(pa_time_event* event, pa_time_event_destroy_cb_t destroy)
{
    event->destroy = destroy;
}

pa_defer_event* deferNew(pa_mainloop_api* api, pa_defer_event_cb_t callback, void* userdata)
{
    auto* event = new pa_defer_event{loopOf(api), callback, userdata};
    event->loop->addDeferred(event);
    return event;
}

void deferEnable(pa_defer_event* event, int enabled)
{
    event->enabled = enabled != 0;
    // Disabling leaves the timer alone; the pass skips the event.
    if (event->enabled)
        event->loop->armDeferred();
}

void deferFree(pa_defer_event* event)
{
    // Called first, as dropDeferred() may delete the event at once.
    if (event->destroy)
        event->destroy(event->loop->api(), event, event->userdata);
    event->loop->dropDeferred(event);
}

void deferSetDestroy(pa_defer_event* event, pa_defer_event_destroy_cb_t destroy)
{
    event->destroy = destroy;
}

// The loop belongs to the application, so a request to quit is ignored.
void quit(pa_mainloop_api*, int) {}

} // namespace

PulseMainloop::PulseMainloop(QObject* parent) : QObject(parent), _deferTimer(new QTimer(this))
{
    _deferTimer->setSingleShot(true);
    _deferTimer->setInterval(0);
    connect(_deferTimer, &QTimer::timeout, this, &PulseMainloop::runDeferred);
    // Deferred work (a write queued for the server) is done before the loop sleeps, in the
    // same pass, rather than in a pass of its own.
    if (auto* dispatcher = QAbstractEventDispatcher::instance(thread()))
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            if (_deferTimer->isActive())
                runDeferred();
        });
    _api.userdata = this;
    _api.io_new = ioNew;
    _api.io_enable = ioEnable;
    _api.io_free = ioFree;
    _api.io_set_destroy = ioSetDestroy;
    _api.time_new = timeNew;
    _api.time_restart = timeRestart;
    _api.time_free = timeFree;
    _api.time_set_destroy = timeSetDestroy;
    _api.defer_new = deferNew;
    _api.defer_enable = deferEnable;
    _api.defer_free = deferFree;
    _api.defer_set_destroy = deferSetDestroy;
    _api.quit = quit;
}

PulseMainloop::~PulseMainloop()
{
    for (pa_defer_event* event : _deferred)
        delete event;
}

void PulseMainloop::addDeferred(pa_defer_event* event)
{
    _deferred.push_back(event);
    armDeferred();
}

void PulseMainloop::dropDeferred(pa_defer_event* event)
{
    // Erasing now would shift the indexes the running pass relies on and could delete the event
    // whose callback is on the stack.
    if (_runningDeferred) {
        event->dead = true;
        event->enabled = false;
        return;
    }
    _deferred.erase(std::remove(_deferred.begin(), _deferred.end(), event), _deferred.end());
    delete event;
}

void PulseMainloop::armDeferred()
{
    if (!_deferTimer->isActive())
        _deferTimer->start();
}

void PulseMainloop::runDeferred()
{
    _deferTimer->stop();
    _runningDeferred = true;
    // Calls may add events: only those there at the start run in this pass.
    const size_t count = _deferred.size();
    for (size_t i = 0; i < count; ++i) {
        // Fetched by index, since a callback that adds an event may reallocate the list and void
        // iterators.
        pa_defer_event* event = _deferred[i];
        if (event->enabled && !event->dead)
            event->callback(&_api, event, event->userdata);
    }
    _runningDeferred = false;
    bool again = false;
    // Removes what was freed during the pass. If the second of three events frees itself and the
    // third, the third is not called, both are deleted here, and the first arms the timer again if
    // it is still enabled.
    for (auto it = _deferred.begin(); it != _deferred.end();) {
        if ((*it)->dead) {
            delete *it;
            it = _deferred.erase(it);
        } else {
            again = again || (*it)->enabled;
            ++it;
        }
    }
    // An enabled event runs again on each pass until it is disabled or freed.
    if (again)
        armDeferred();
}
