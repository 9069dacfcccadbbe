#include "APIClientSettings.h"

#include "platform/net/SafeWebAddress.h"

bool APIClientSettings::isSafe() const
{
    return SafeWebAddress::isSafe(baseUrl);
}
