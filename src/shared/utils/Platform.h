#pragma once

#include <QString>

// Which operating system runs us. A static class: constructing one raises ProgrammingError.
class Platform
{
public:
    static inline const QString STATIC_CLASS_ERROR =
        QStringLiteral("Error: Platform is a static class and cannot be instanced!");

    Platform();

    static bool isWindows();
    static bool isMac();
    static bool isIOS();
    // Windows, macOS and desktop Linux; false on mobile systems.
    static bool isDesktop();
};
