#include "Platform.h"

#include "ProgrammingError.h"

Platform::Platform()
{
    throw ProgrammingError(STATIC_CLASS_ERROR);
}

bool Platform::isWindows()
{
#if defined(Q_OS_WIN)
    return true;
#else
    return false;
#endif
}

bool Platform::isMac()
{
#if defined(Q_OS_MACOS)
    return true;
#else
    return false;
#endif
}

bool Platform::isIOS()
{
#if defined(Q_OS_IOS)
    return true;
#else
    return false;
#endif
}

bool Platform::isDesktop()
{
    // This product's main platform is the Linux desktop, where the tray and updates belong.
#if defined(Q_OS_LINUX) && !defined(Q_OS_ANDROID)
    return true;
#else
    return isWindows() || isMac();
#endif
}
