#pragma once

#include "FakeHomeConnection.h"
#include "FakeMicrophoneList.h"
#include "receiver/Preferences.h"
#include "receiver/services/RemoteControlSocketService.h"
#include "receiver/views/ScreenContext.h"
#include "shared/utils/ServiceLocator.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeFrameClock.h"
#include "tests/support/FakeWebApi.h"
#include "tests/support/RecordingAlertPresenter.h"

#include <QTemporaryDir>

// What a home screen finds when it is built: a fake connection, fake microphones and a real
// socket service in the ServiceLocator, a profile of its own, fake clocks. Removed again when
// the fixture goes.
struct HomeServices
{
    HomeServices()
    {
        Preferences::setProfileFolder(profile.path());
        ServiceLocator::addService<IReceiverConnection>(&connection);
        ServiceLocator::addService<IMicrophoneList>(&microphones);
        ServiceLocator::addService<RemoteControlSocketService>(&socket);
    }
    ~HomeServices()
    {
        ServiceLocator::removeService<IReceiverConnection>();
        ServiceLocator::removeService<IMicrophoneList>();
        ServiceLocator::removeService<RemoteControlSocketService>();
    }
    ScreenContext context() { return {clock, frames, alerts, webApi}; }

    QTemporaryDir profile;
    FakeClock clock;
    FakeFrameClock frames;
    RecordingAlertPresenter alerts;
    FakeWebApi webApi;
    FakeHomeConnection connection;
    FakeMicrophoneList microphones;
    RemoteControlSocketService socket{connection, alerts};
};
