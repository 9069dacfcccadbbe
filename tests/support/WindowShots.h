#pragma once

#include <QDir>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QString>

// Screenshots of the screens' tests, for scripts/screenshots.
namespace WindowShots {

// A few frames drawn, so that what was just shown is laid out and painted.
inline void settle(QQuickWindow& window)
{
    for (int i = 0; i < 3; ++i) {
        QSignalSpy swapped(&window, &QQuickWindow::frameSwapped);
        window.update();
        swapped.wait(1000);
    }
}

// With TESSAVO_SCREENSHOTS naming a folder, the window as it looks now goes there as
// NAME.png; false only when that fails.
inline bool shoot(QQuickWindow& window, const QString& name)
{
    const QString folder = qEnvironmentVariable("TESSAVO_SCREENSHOTS");
    if (folder.isEmpty())
        return true;
    QDir().mkpath(folder);
    return window.grabWindow().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

} // namespace WindowShots
