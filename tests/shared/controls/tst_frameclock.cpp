/*
 * Runs the frame clock on a real Qt Quick window while a fake clock supplies its time. Listeners
 * count the ticks, and a spy on the window's frameSwapped signal counts the frames drawn, so the
 * two can be compared. Swaps happen in real time, so they are waited for, while ticks come from
 * advancing the fake clock.
 */
#include "shared/controls/FrameClock.h"
#include "shared/interfaces/Event.h"
#include "tests/support/FakeClock.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// The frame clock on a real window, offscreen, its ticks driven by the fake clock: per-frame
// work runs at the screen's rate, and the window draws only the ticks that changed the scene.
class TestFrameClock : public QObject
{
    Q_OBJECT

private slots:
    // Must be set before the first window is made, as Qt Quick picks its backend then.
    void initTestCase() { qputenv("QT_QUICK_BACKEND", "software"); }

    void init()
    {
        _view = std::make_unique<QQuickView>();
        _view->setColor(Qt::white);
        QQmlComponent component(_view->engine());
        component.setData("import QtQuick\nRectangle { width: 40; height: 40; color: \"red\" }",
                          QUrl());
        _view->setContent(QUrl(), &component, component.create());
        QVERIFY2(_view->rootObject(), qPrintable(component.errorString()));
        _clock = std::make_unique<FakeClock>();
        _frames = std::make_unique<FrameClock>(_view.get(), *_clock);
        _swaps = std::make_unique<QSignalSpy>(_view.get(), &QQuickWindow::frameSwapped);
        _view->show();
        QVERIFY(QTest::qWaitForWindowExposed(_view.get()));
        // The window's first frame is awaited and then cleared, so that a later swap can be put
        // down to the test.
        QVERIFY(_swaps->count() > 0 || _swaps->wait());
        _swaps->clear();
    }
    void cleanup()
    {
        // Reverse order of creation: the spy and the frame clock use the view, and the frame clock
        // also uses the fake clock.
        _swaps.reset();
        _frames.reset();
        _clock.reset();
        _view.reset();
    }

    void ticksAtTheScreenRateWhileAnythingListens()
    {
        QList<double> seconds;
        const ListenerHandle handle =
            _frames->addEventListener(IFrameClock::ENTER_FRAME, [&seconds](const Event& frame) {
                seconds += frame.data().toDouble();
            });
        // Whole milliseconds: at 60 Hz, 16.67 becomes 17, and ten periods give ten ticks.
        const qint64 periodMs = qRound(1000.0 / refreshRate());
        _clock->advance(periodMs * 10);
        QCOMPARE(seconds.size(), 10);
        QCOMPARE(seconds.last(), periodMs / 1000.0);
        // The first tick's length is taken as it came; the nine after it last one period each.
        QCOMPARE(_frames->elapsedSeconds(), seconds.first() + periodMs * 9 / 1000.0);

        _frames->removeEventListener(IFrameClock::ENTER_FRAME, handle);
        _clock->advance(periodMs * 10);
        QCOMPARE(seconds.size(), 10);
        // Without a listener the clock itself stops counting, not just the calls.
        QCOMPARE(_frames->frameCount(), quint64(10));
    }

    void onlyTicksThatChangeTheSceneAreDrawn()
    {
        int ticks = 0;
        bool recolour = false;
        QQuickItem* root = _view->rootObject();
        _frames->addEventListener(IFrameClock::ENTER_FRAME, [&](const Event&) {
            ++ticks;
            if (recolour)
                root->setProperty("color", ticks % 2 ? QColor(Qt::blue) : QColor(Qt::green));
        });
        // A needle that did not move: ticks, and not one frame drawn.
        _clock->advance(500);
        QVERIFY(ticks > 0);
        // Waits 200 ms of real time and expects no swap to arrive.
        QVERIFY(!_swaps->wait(200));
        // One that moved is drawn.
        recolour = true;
        // At 60 Hz this spans at least two ticks. Each sets blue or green by turns, so the red
        // rectangle really changes.
        _clock->advance(50);
        QVERIFY(_swaps->wait());
    }

private:
    double refreshRate() const
    {
        const QScreen* screen = _view->screen();
        // Falls back to 60 when there is no screen or its rate is not plausible; the tick counts
        // hold only if the frame clock uses the same rate.
        return screen && screen->refreshRate() > 1.0 ? screen->refreshRate() : 60.0;
    }

    std::unique_ptr<QQuickView> _view;
    std::unique_ptr<FakeClock> _clock;
    std::unique_ptr<FrameClock> _frames;
    std::unique_ptr<QSignalSpy> _swaps;
};

QTEST_MAIN(TestFrameClock)
#include "tst_frameclock.moc"
