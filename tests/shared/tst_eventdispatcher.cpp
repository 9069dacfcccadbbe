/*
 * These tests drive EventDispatcher through its public calls and record which listeners ran. The
 * slots share no state: each builds its own objects, registers lambdas that append to a list or
 * raise a counter, dispatches, and compares the record at once, since dispatch is synchronous.
 * Together they fix the order of calls, what a listener may change while a dispatch is running,
 * and how a listener's life is tied to a context QObject. The last slot checks that cloning an
 * Event loses nothing.
 */
#include "shared/interfaces/Event.h"
#include "shared/interfaces/EventDispatcher.h"

#include <QObject>
#include <QTest>

class TestEventDispatcher : public QObject
{
    Q_OBJECT
private slots:
    void listenersRunInOrderForTheirTypeOnly()
    {
        EventDispatcher source;
        QStringList calls;
        source.addEventListener("a", [&](const Event&) { calls << "a1"; });
        source.addEventListener("b", [&](const Event&) { calls << "b"; });
        // The event is built without a target, so the dispatch itself has to set it before the
        // listener runs.
        source.addEventListener("a", [&](const Event& e) {
            calls << "a2";
            QCOMPARE(e.target(), &source);
        });
        source.dispatchEvent(Event("a"));
        QCOMPARE(calls, (QStringList{"a1", "a2"}));
    }

    void removalDuringDispatchSkipsTheRemoved()
    {
        EventDispatcher source;
        QStringList calls;
        ListenerHandle second = 0;
        source.addEventListener("x", [&](const Event&) {
            calls << "first";
            // The lambda captures second by reference, so it reads the handle assigned below, not
            // the 0 it held at registration. On the second dispatch that handle is stale, and
            // removing it again must not disturb the other listeners.
            source.removeEventListener("x", second);
            // Every run adds one more listener, which must wait for the next dispatch. The first
            // dispatch therefore gives only "first"; the second gives "first" and one "added", not
            // two.
            source.addEventListener("x", [&](const Event&) { calls << "added"; });
        });
        second = source.addEventListener("x", [&](const Event&) { calls << "second"; });
        source.dispatchEvent(Event("x"));
        QCOMPARE(calls, QStringList{"first"});
        calls.clear();
        source.dispatchEvent(Event("x"));
        QCOMPARE(calls, (QStringList{"first", "added"}));
    }

    void listenerRemovingItselfStillCompletes()
    {
        EventDispatcher source;
        int calls = 0;
        ListenerHandle self = 0;
        QString seen;
        // The text lives inside the closure, so it is lost if removal destroys the closure while
        // it is still running. The handle is captured by reference because it is known only after
        // addEventListener returns.
        self = source.addEventListener("x", [&, text = QStringLiteral("kept")](const Event&) {
            source.removeEventListener("x", self);
            seen = text; // captured state outlives the removal
            ++calls;
        });
        source.dispatchEvent(Event("x"));
        source.dispatchEvent(Event("x"));
        QCOMPARE(calls, 1);
        QCOMPARE(seen, "kept");
        QVERIFY(!source.hasEventListener("x"));
    }

    void sourceDestroyedByListenerStopsDispatch()
    {
        auto* source = new EventDispatcher;
        int after = 0;
        // After this listener returns, dispatchEvent must notice that its own object is gone and
        // must neither call the next listener nor touch a member.
        source->addEventListener("x", [&](const Event&) { delete source; });
        source->addEventListener("x", [&](const Event&) { ++after; });
        source->dispatchEvent(Event("x"));
        QCOMPARE(after, 0);
    }

    void contextListenerGoesWithItsObject()
    {
        EventDispatcher source;
        int calls = 0;
        auto* context = new QObject;
        source.addEventListener("x", context, [&](const Event&) { ++calls; });
        source.dispatchEvent(Event("x"));
        delete context;
        source.dispatchEvent(Event("x"));
        QCOMPARE(calls, 1);
        // The listener must really be removed when its context dies, not just skipped.
        QVERIFY(!source.hasEventListener("x"));
    }

    // Every type's listeners of that context go, also during a dispatch; others stay.
    void contextStopsListeningBeforeItGoes()
    {
        EventDispatcher source;
        QStringList calls;
        QObject leaving;
        QObject staying;
        source.addEventListener("x", &leaving, [&](const Event&) {
            calls << "leaving x";
            source.removeEventListenersOf(&leaving);
        });
        source.addEventListener("x", &leaving, [&](const Event&) { calls << "leaving x again"; });
        source.addEventListener("y", &leaving, [&](const Event&) { calls << "leaving y"; });
        source.addEventListener("x", &staying, [&](const Event&) { calls << "staying x"; });
        source.addEventListener("y", [&](const Event&) { calls << "no context y"; });
        // "leaving x" drops both x listeners and the y listener of its context, so "leaving x
        // again" is skipped although its turn in this dispatch was still to come.
        source.dispatchEvent(Event("x"));
        source.dispatchEvent(Event("y"));
        QCOMPARE(calls, (QStringList{"leaving x", "staying x", "no context y"}));
        // Null must not match listeners registered without a context, or the remaining y listener
        // would vanish.
        source.removeEventListenersOf(nullptr);
        QVERIFY(source.hasEventListener("y"));
    }

    void contextOutlivingSourceIsHarmless()
    {
        // Declared outside the inner block so that it is destroyed after the dispatcher.
        QObject context;
        {
            EventDispatcher source;
            source.addEventListener("x", &context, [](const Event&) {});
        }
        // destroying the context after the source must not touch the source
    }

    void removeAllListeners()
    {
        EventDispatcher source;
        int calls = 0;
        source.addEventListener("a", [&](const Event&) { ++calls; });
        source.addEventListener("b", [&](const Event&) { ++calls; });
        source.removeEventListeners("a");
        source.dispatchEvent(Event("a"));
        source.dispatchEvent(Event("b"));
        QCOMPARE(calls, 1);
        // Without a type, the listeners of every type go, so the count stays at 1.
        source.removeEventListeners();
        source.dispatchEvent(Event("b"));
        QCOMPARE(calls, 1);
    }

    void cloneKeepsAllFields()
    {
        // With true and 42, a clone that left a field at false or empty would be noticed.
        Event event("change", true, QVariant(42));
        auto copy = event.clone();
        QCOMPARE(copy->type(), "change");
        QVERIFY(copy->bubbles());
        QCOMPARE(copy->data(), QVariant(42));
    }
};

QTEST_GUILESS_MAIN(TestEventDispatcher)
#include "tst_eventdispatcher.moc"
