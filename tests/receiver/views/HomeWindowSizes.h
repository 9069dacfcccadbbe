#pragma once

#include <QTest>

// The window sizes at which both home screens must read: the window's minimum, its default,
// the size the tray opens it at, a wide and a full screen. Columns "width" and "height".
inline void addHomeWindowSizes()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("minimum") << 360 << 480;
    QTest::newRow("default") << 480 << 720;
    QTest::newRow("tray size") << 600 << 500;
    QTest::newRow("wide") << 1280 << 720;
    QTest::newRow("full") << 1920 << 1040;
}
