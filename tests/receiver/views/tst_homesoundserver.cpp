// The home screen's status line while the sound server is away: a private PulseAudio server
// killed and started again, its session's attempts on the fake clock.
#include "HomeServices.h"

#include "platform/audio/PulseContext.h"
#include "receiver/services/NewsroomOutputs.h"
#include "receiver/views/HomeViewModel.h"
#include "tests/support/PulseAudioFixture.h"

#include <QSignalSpy>
#include <QTest>

// The waits for the server run in real time, up to 5 seconds each, because the audio session
// answers through the event loop. The pause before a new attempt runs on the fake clock, so the
// test decides when that attempt is due.
class TestHomeSoundServer : public QObject
{
    Q_OBJECT

private:
    PulseAudioFixture _pulse;

private slots:
    void initTestCase() { QVERIFY2(_pulse.start(), qPrintable(_pulse.error())); }

    void statusSaysSoWhileTheSoundServerIsAway()
    {
        HomeServices services;
        NewsroomOutputs outputs(services.clock);
        // Registered before the screen is built, so that the outputs can be found from the
        // constructor on.
        ServiceLocator::addService<NewsroomOutputs>(&outputs);
        QTRY_VERIFY_WITH_TIMEOUT(outputs.programme().server()->isReady(), 5000);
        services.microphones.add("A");
        HomeViewModel home(services.context());
        services.connection.statusText = "Connected & Streaming!";
        services.connection.raise(ConnectionEvent::STATUS_CHANGE);
        const QString normal = "Connected & Streaming!  |  Remote control socket disabled";
        QCOMPARE(home.status(), normal);

        _pulse.kill();
        QTRY_COMPARE_WITH_TIMEOUT(home.status(),
                                  "Connected & Streaming!" +
                                      HomeViewModel::SOUND_SERVER_LOST_STATUS +
                                      "  |  Remote control socket disabled",
                                  5000);
        QVERIFY2(_pulse.restart(), qPrintable(_pulse.error()));
        // The attempt falls due only when the fake clock moves. The server is restarted first, so
        // that this attempt finds it there.
        services.clock.advance(PulseContext::RETRY_FIRST_MS);
        QTRY_COMPARE_WITH_TIMEOUT(home.status(), normal, 5000);
        // The locator was given the address of a local, so the entry is taken out before that
        // object goes out of scope.
        ServiceLocator::removeService<NewsroomOutputs>();
    }
};

QTEST_GUILESS_MAIN(TestHomeSoundServer)
#include "tst_homesoundserver.moc"
