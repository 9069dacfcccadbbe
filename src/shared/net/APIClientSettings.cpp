#include "APIClientSettings.h"

#include "platform/app/AppSettings.h"

APIClientSettings APIClientSettings::from(const AppSettings& settings)
{
    return {settings.apiBase(), settings.caFile()};
}

bool APIClientSettings::isSafe() const
{
    return AppSettings::isSafeAddress(baseUrl);
}
