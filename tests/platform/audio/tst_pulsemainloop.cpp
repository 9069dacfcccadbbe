/*
 * Drives a PulseMainloop through the pa_mainloop_api table it hands out and judges it by what the
 * callbacks counted. The tests pass Records as userdata; onIo, onDefer and onTime count into them
 * and obey their switches, such as freeing the very event they were called for. The callbacks are
 * expected only while Qt's event loop turns, so a test alternates between api calls and passes()
 * or qWaitFor(). init() and cleanup() give each test a new loop and a new socket pair.
 */
#include "platform/audio/PulseMainloop.h"

#include <QCoreApplication>
#include <QTest>

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

// The sound server's client library on the program's event loop: what it relies on of a main
// loop (sockets watched as asked, timers at their time, deferred calls once a pass while
// enabled, and events that may be freed or made from inside their own callbacks).
class TestPulseMainloop : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void watchesASocketAsAsked();
    void freesEventsFromTheirOwnCallbacks();
    void runsDeferredCallsOncePerPassWhileEnabled();
    void firesTimersAtTheirTime();

private:
    // One processEvents() call counts as one pass; the exact counts of deferred calls rest on
    // that.
    static void passes(int count)
    {
        for (int i = 0; i < count; ++i)
            QCoreApplication::processEvents();
    }

    std::unique_ptr<PulseMainloop> _loop;
    int _pair[2] = {-1, -1};
};

namespace {

// A test sets the switches before the event can run and reads the counts afterwards. The callbacks
// get a bare pointer, so a Record has to live as long as its event can call back.
struct Record
{
    int calls = 0;
    int destroyed = 0;
    pa_io_event_flags_t flags = PA_IO_EVENT_NULL;
    bool freeInCallback = false;
    bool disableInCallback = false;
    timeval due{};
    pa_mainloop_api* api = nullptr;
    pa_defer_event* made = nullptr;
    Record* madeRecord = nullptr;
};

void onIo(pa_mainloop_api* api, pa_io_event* event, int fd, pa_io_event_flags_t flags,
          void* userdata)
{
    auto* record = static_cast<Record*>(userdata);
    ++record->calls;
    record->flags = flags;
    char buffer[16];
    // Taking the byte out makes the socket unreadable again; left there, it would bring further
    // calls and spoil the exact counts.
    if (flags & PA_IO_EVENT_INPUT)
        QVERIFY(::read(fd, buffer, sizeof buffer) > 0);
    if (record->freeInCallback)
        api->io_free(event);
}

void onIoDestroyed(pa_mainloop_api*, pa_io_event*, void* userdata)
{
    ++static_cast<Record*>(userdata)->destroyed;
}

void onDefer(pa_mainloop_api* api, pa_defer_event* event, void* userdata)
{
    auto* record = static_cast<Record*>(userdata);
    ++record->calls;
    // At most one event is made, however often this runs. It gets this same callback with
    // madeRecord as its userdata, and the chain ends at a record whose own madeRecord is null.
    if (record->madeRecord && !record->made)
        record->made = api->defer_new(api, onDefer, record->madeRecord);
    if (record->disableInCallback)
        api->defer_enable(event, 0);
    if (record->freeInCallback)
        api->defer_free(event);
}

void onDeferDestroyed(pa_mainloop_api*, pa_defer_event*, void* userdata)
{
    ++static_cast<Record*>(userdata)->destroyed;
}

void onTime(pa_mainloop_api* api, pa_time_event* event, const timeval* due, void* userdata)
{
    auto* record = static_cast<Record*>(userdata);
    ++record->calls;
    // Copied by value, so the test can compare it after the callback has returned.
    record->due = *due;
    if (record->freeInCallback)
        api->time_free(event);
}

// The sum is made in whole microseconds so that tv_usec stays within 0 to 999999. At 10 s and 2000
// us, -5 ms gives 9997000 us, that is 9 s and 997000 us, where subtracting from tv_usec alone
// would go negative. An hour ahead is 3600000000 us, too much for a 32-bit int.
timeval fromNow(qint64 ms)
{
    timeval now{};
    gettimeofday(&now, nullptr);
    const qint64 micros = qint64(now.tv_sec) * 1000000 + now.tv_usec + ms * 1000;
    return timeval{time_t(micros / 1000000), suseconds_t(micros % 1000000)};
}

} // namespace

void TestPulseMainloop::init()
{
    _loop = std::make_unique<PulseMainloop>();
    QCOMPARE(socketpair(AF_UNIX, SOCK_STREAM, 0, _pair), 0);
}

void TestPulseMainloop::cleanup()
{
    // The loop goes before the sockets, so it is never left watching a closed descriptor.
    _loop.reset();
    ::close(_pair[0]);
    ::close(_pair[1]);
}

void TestPulseMainloop::watchesASocketAsAsked()
{
    pa_mainloop_api* api = _loop->api();
    Record record;
    pa_io_event* event = api->io_new(api, _pair[0], PA_IO_EVENT_INPUT, onIo, &record);
    api->io_set_destroy(event, onIoDestroyed);
    passes(3);
    QCOMPARE(record.calls, 0);

    QCOMPARE(::write(_pair[1], "x", 1), 1);
    QVERIFY(QTest::qWaitFor([&record] { return record.calls == 1; }, 5000));
    QCOMPARE(record.flags, PA_IO_EVENT_INPUT);

    // Not watched, data waits; asked for output, a writable socket says so.
    api->io_enable(event, PA_IO_EVENT_NULL);
    QCOMPARE(::write(_pair[1], "y", 1), 1);
    passes(3);
    QCOMPARE(record.calls, 1);
    // The "y" is still unread here, yet only output may be reported, since input is no longer
    // asked for.
    api->io_enable(event, PA_IO_EVENT_OUTPUT);
    QVERIFY(QTest::qWaitFor([&record] { return record.calls == 2; }, 5000));
    QCOMPARE(record.flags, PA_IO_EVENT_OUTPUT);
    api->io_enable(event, PA_IO_EVENT_NULL);

    api->io_free(event);
    // No pass lies between the free and this check, so the destroy callback has to run within
    // io_free() itself.
    QCOMPARE(record.destroyed, 1);
}

void TestPulseMainloop::freesEventsFromTheirOwnCallbacks()
{
    pa_mainloop_api* api = _loop->api();
    Record io;
    io.freeInCallback = true;
    pa_io_event* ioEvent = api->io_new(api, _pair[0], PA_IO_EVENT_INPUT, onIo, &io);
    api->io_set_destroy(ioEvent, onIoDestroyed);
    Record deferred;
    deferred.freeInCallback = true;
    pa_defer_event* deferEvent = api->defer_new(api, onDefer, &deferred);
    api->defer_set_destroy(deferEvent, onDeferDestroyed);
    Record timed;
    timed.freeInCallback = true;
    // Already 5 ms overdue, so the timer can fire in the same wait as the other two events.
    const timeval past = fromNow(-5);
    api->time_new(api, &past, onTime, &timed);

    QCOMPARE(::write(_pair[1], "x", 1), 1);
    QVERIFY(QTest::qWaitFor([&] { return io.calls && deferred.calls && timed.calls; }, 5000));
    // Once freed, never called again, though the socket stays readable.
    QCOMPARE(::write(_pair[1], "y", 1), 1);
    passes(5);
    QCOMPARE(io.calls, 1);
    QCOMPARE(io.destroyed, 1);
    QCOMPARE(deferred.calls, 1);
    QCOMPARE(deferred.destroyed, 1);
    QCOMPARE(timed.calls, 1);
}

void TestPulseMainloop::runsDeferredCallsOncePerPassWhileEnabled()
{
    pa_mainloop_api* api = _loop->api();
    Record once;
    once.disableInCallback = true;
    Record later;
    once.madeRecord = &later;
    Record always;
    pa_defer_event* onceEvent = api->defer_new(api, onDefer, &once);
    pa_defer_event* alwaysEvent = api->defer_new(api, onDefer, &always);
    // A single pass, so that an event run twice in it, or the new one run too early, would show in
    // the counts.
    passes(1);
    QCOMPARE(once.calls, 1);
    QCOMPARE(always.calls, 1);
    // Made during a pass, it runs in the next one.
    QVERIFY(once.made);
    QCOMPARE(later.calls, 0);
    passes(3);
    // Over four passes so far, the first event ran once and then disabled itself, the second ran
    // in all 4, and the one made in pass one ran in the 3 after it.
    QCOMPARE(once.calls, 1);
    QCOMPARE(always.calls, 4);
    QCOMPARE(later.calls, 3);

    api->defer_enable(alwaysEvent, 0);
    api->defer_enable(once.made, 0);
    passes(3);
    QCOMPARE(always.calls, 4);
    QCOMPARE(later.calls, 3);
    // Enabled again, it runs once and disables itself anew, so three passes add one call. It makes
    // no second event, as made is already set.
    api->defer_enable(onceEvent, 1);
    passes(3);
    QCOMPARE(once.calls, 2);
    api->defer_free(onceEvent);
    api->defer_free(alwaysEvent);
    api->defer_free(once.made);
}

void TestPulseMainloop::firesTimersAtTheirTime()
{
    pa_mainloop_api* api = _loop->api();
    Record past;
    const timeval due = fromNow(-1000);
    pa_time_event* pastEvent = api->time_new(api, &due, onTime, &past);
    Record future;
    const timeval later = fromNow(3600 * 1000);
    pa_time_event* futureEvent = api->time_new(api, &later, onTime, &future);
    Record off;
    // A null time makes a timer that is not armed.
    pa_time_event* offEvent = api->time_new(api, nullptr, onTime, &off);

    QVERIFY(QTest::qWaitFor([&past] { return past.calls == 1; }, 5000));
    // The callback gets the time that was asked for, a second ago, and not the time at which it
    // ran.
    QCOMPARE(past.due.tv_sec, due.tv_sec);
    QCOMPARE(past.due.tv_usec, due.tv_usec);
    // A timer fires once for each time it is given; further passes must not repeat it.
    passes(5);
    QCOMPARE(past.calls, 1);
    QCOMPARE(future.calls, 0);
    QCOMPARE(off.calls, 0);

    // Restarted for a time gone by, the far one fires now; disabled, the other one never does.
    api->time_restart(futureEvent, &due);
    api->time_restart(pastEvent, nullptr);
    QVERIFY(QTest::qWaitFor([&future] { return future.calls == 1; }, 5000));
    passes(5);
    QCOMPARE(past.calls, 1);
    api->time_free(pastEvent);
    api->time_free(futureEvent);
    api->time_free(offEvent);
}

QTEST_GUILESS_MAIN(TestPulseMainloop)
#include "tst_pulsemainloop.moc"
