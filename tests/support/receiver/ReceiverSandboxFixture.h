#pragma once

#include "tests/support/PulseAudioFixture.h"
#include "tests/support/RecordingAlertPresenter.h"
#include "tests/support/sandbox/SandboxFixture.h"

#include "platform/time/SystemClock.h"
#include "shared/net/WebApi.h"

#include <QTemporaryDir>

#include <memory>

class IReceiverConnection;
class IRtmpFactory;
class ReceiverConnection;
class SimulatedReporter;

// What the receiver's connection meets in the field, on a whole sandbox in this process: a
// private PulseAudio, a temporary profile, the sandbox with its reporters, the run's web API
// client pointed at it and an alert presenter that records. A test class derives from it
// beside QObject and builds its connections with makeConnection().
class ReceiverSandboxFixture
{
protected:
    // In initTestCase, before anything talks to a sound server.
    bool startSoundServer(int toneHz = 440);
    // A fresh profile and sandbox with that many reporters, the web API client on it; false with
    // the reason in failure().
    bool startSandbox(int reporters);
    void stopSandbox();
    QString failure() const { return _failure; }

    // A receiver connection as the shell makes one for this sandbox, on these streams; it is
    // not connected yet.
    std::unique_ptr<ReceiverConnection> makeConnection(IRtmpFactory& rtmp);

    SimulatedReporter& reporter(int index) const;
    // The connection has that many slots and every one of the first reporters is admitted.
    bool reportersAdmitted(const IReceiverConnection& connection, int count) const;

    SystemClock clock;
    WebApi webApi; // the run's APIClient, pointed at the sandbox
    PulseAudioFixture pulse;
    std::unique_ptr<QTemporaryDir> profile;
    std::unique_ptr<SandboxFixture> sandbox;
    std::unique_ptr<RecordingAlertPresenter> alerts;

private:
    QString _failure;
};
