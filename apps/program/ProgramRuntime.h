#pragma once

#include "platform/store/EncryptedLocalStore.h"
#include "platform/time/SystemClock.h"
#include "shared/net/WebApi.h"

#include <QString>

class AppSettings;

// What either program needs whether it shows a window or not: the clock, the profile and its
// encrypted store, the web API layer.
class ProgramRuntime
{
public:
    // Makes the profile folder, points the preferences and the web API client at the settings;
    // the store is the application's own.
    ProgramRuntime(const AppSettings& settings, const QString& applicationId);
    ~ProgramRuntime();
    ProgramRuntime(const ProgramRuntime&) = delete;
    ProgramRuntime& operator=(const ProgramRuntime&) = delete;

    const QString profile;
    SystemClock clock;
    EncryptedLocalStore store;
    WebApi webApi;
};
