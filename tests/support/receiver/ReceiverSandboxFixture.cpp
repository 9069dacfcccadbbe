/*
 * Puts up what a connection needs in order of dependence: the profile folder is set in Preferences
 * before the sandbox starts, and the web API client is configured from the running sandbox.
 * makeConnection() needs a successful startSandbox() first, since it uses the sandbox and the
 * alerts created there. stopSandbox() takes both away again but leaves the profile.
 */
#include "ReceiverSandboxFixture.h"

#include "platform/net/AvailabilityProbe.h"
#include "receiver/Preferences.h"
#include "receiver/net/ReceiverConnection.h"
#include "sandbox/SandboxApp.h"
#include "sandbox/reporters/SimulatedReporter.h"
#include "shared/net/APIClient.h"

bool ReceiverSandboxFixture::startSoundServer(int toneHz)
{
    if (pulse.start(toneHz))
        return true;
    _failure = pulse.error();
    return false;
}

bool ReceiverSandboxFixture::startSandbox(int reporters)
{
    profile = std::make_unique<QTemporaryDir>();
    if (!profile->isValid()) {
        _failure = QStringLiteral("no temporary profile folder");
        return false;
    }
    Preferences::setProfileFolder(profile->path());
    sandbox = std::make_unique<SandboxFixture>();
    SandboxFixture::Options options;
    options.reporters = reporters;
    if (!sandbox->start(options)) {
        _failure = sandbox->errorString();
        return false;
    }
    APIClient::configure(clock, sandbox->clientSettings());
    alerts = std::make_unique<RecordingAlertPresenter>(&clock);
    return true;
}

void ReceiverSandboxFixture::stopSandbox()
{
    // The client's settings come from the sandbox, so it is released while that still exists.
    APIClient::releaseInstance();
    sandbox.reset();
    alerts.reset();
}

std::unique_ptr<ReceiverConnection> ReceiverSandboxFixture::makeConnection(IRtmpFactory& rtmp)
{
    // The probe factory captures this fixture, so it must not be called after the fixture has
    // gone.
    return std::make_unique<ReceiverConnection>(
        clock, rtmp, webApi, *alerts, [this] { return std::make_unique<AvailabilityProbe>(clock); },
        sandbox->address());
}

SimulatedReporter& ReceiverSandboxFixture::reporter(int index) const
{
    return *sandbox->app()->reporters().at(index);
}

bool ReceiverSandboxFixture::reportersAdmitted(const IReceiverConnection& connection,
                                               int count) const
{
    // The number of slots must match exactly: for a count of 2, three slots give false even with
    // reporters 0 and 1 admitted.
    if (connection.vChannelSlots().size() != count)
        return false;
    for (int i = 0; i < count; ++i) {
        if (!reporter(i).isAdmitted())
            return false;
    }
    return true;
}
