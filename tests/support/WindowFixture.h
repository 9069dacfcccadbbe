#pragma once

#include "receiver/testhooks/UiTestHooks.h"

#include <QCoreApplication>
#include <QDir>
#include <QKeySequence>
#include <QObject>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QString>
#include <QTest>

// A window under test: real mouse and key events on its named items, as a person gives them,
// frames drawn before a look, and screenshots for scripts/screenshots.
class WindowFixture
{
public:
    // The window the clicks go to; set once it exists.
    QQuickWindow* window = nullptr;

    // The first visible item named so; null when there is none.
    QQuickItem* item(const QString& name) const
    {
        return UiTestHooks::findVisibleItem(window->contentItem(), name);
    }
    // What was just shown may not be laid out yet: the geometry of a drawn frame, as an
    // operator's click would see it.
    bool drawn() const
    {
        QSignalSpy frames(window, &QQuickWindow::frameSwapped);
        for (int i = 0; i < 2; ++i) {
            window->update();
            if (!frames.wait(5000))
                return false;
        }
        return true;
    }
    // A few frames drawn, so that what was just shown is laid out and painted.
    void settle() const
    {
        for (int i = 0; i < 3; ++i) {
            QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
            window->update();
            swapped.wait(1000);
        }
    }
    // A click at the item's centre once a frame has drawn it; false when it does not show.
    bool click(const QString& name) const
    {
        if (!drawn())
            return false;
        return click(item(name));
    }
    // A click at the centre of the item as it is now; false when there is none.
    bool click(QQuickItem* target) const
    {
        if (!target)
            return false;
        const QPointF centre(target->width() / 2, target->height() / 2);
        QTest::mouseClick(window, Qt::LeftButton, {}, target->mapToScene(centre).toPoint());
        return true;
    }
    // Clicks the input, selects what it holds and types the text over it.
    bool typeInto(const QString& name, const QString& text) const
    {
        if (!click(name))
            return false;
        QTest::keySequence(window, QKeySequence(QKeySequence::SelectAll));
        for (const QChar c : text)
            QTest::keyClick(window, c.toLatin1());
        return true;
    }
    // Opens the screen's menu behind the button and clicks the entry once the menu is open and
    // in place.
    bool chooseMenuEntry(const QObject& screen, const QString& button, const QString& menu,
                         const QString& entry) const
    {
        if (!click(button))
            return false;
        // A screen's own pop-up, or the window's drop-down bubble.
        const QObject* popup = screen.findChild<QObject*>(menu);
        if (auto* view = qobject_cast<QQuickView*>(window); !popup && view && view->rootObject())
            popup = view->rootObject()->findChild<QObject*>(menu);
        if (!popup || !QTest::qWaitFor([popup] { return popup->property("opened").toBool(); }))
            return false;
        // The entries are laid out a frame after the menu opens: click once all have room.
        const auto laidOut = [this, popup, &entry] {
            const QQuickItem* target = item(entry);
            return target && popup->property("height").toDouble() >=
                                 popup->property("count").toInt() * target->height();
        };
        return QTest::qWaitFor(laidOut) && click(entry);
    }

    // With TESSAVO_SCREENSHOTS naming a folder, the window as it looks now goes there as
    // NAME.png, after what was posted to it is taken; false only when that fails.
    bool shoot(const QString& name) const
    {
        const QString folder = qEnvironmentVariable("TESSAVO_SCREENSHOTS");
        if (folder.isEmpty())
            return true;
        QCoreApplication::processEvents();
        QDir().mkpath(folder);
        return window->grabWindow().save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }
};
