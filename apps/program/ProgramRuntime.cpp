/*
 * Prepares the profile folder before the store is built on it, then configures the web API client.
 */
#include "ProgramRuntime.h"

#include "platform/app/AppSettings.h"
#include "receiver/Preferences.h"
#include "shared/SavedAccounts.h"
#include "shared/net/APIClient.h"

#include <QDir>

namespace {
// Called while profile is initialized, so profile must stay declared before store.
QString preparedProfile(const AppSettings& settings)
{
    QDir().mkpath(settings.profileFolder());
    Preferences::setProfileFolder(settings.profileFolder());
    return settings.profileFolder();
}
} // namespace

ProgramRuntime::ProgramRuntime(const AppSettings& settings, const QString& applicationId)
    : profile(preparedProfile(settings)), store(profile, applicationId)
{
    APIClient::configure(clock, APIClientSettings{settings.apiBase(), settings.caFile()});
}

ProgramRuntime::~ProgramRuntime()
{
    // The client was configured with clock, so it is released while that member still lives.
    APIClient::releaseInstance();
    SavedAccounts::close();
}
