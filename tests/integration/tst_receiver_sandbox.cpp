// The receiver connection against the whole sandbox over real TCP: simulated reporters, the
// media server, the recordings endpoint, the playback controller and the web API.
#include "tests/support/FakeMicrophone.h"
#include "tests/support/receiver/ReceiverSandboxFixture.h"
#include "tests/support/sandbox/SandboxSignIn.h"
#include "tests/support/sandbox/ToneMicrophone.h"

#include "platform/audio/MediaRtmpFactory.h"
#include "platform/rtmp/RtmpFactory.h"
#include "receiver/Preferences.h"
#include "receiver/events/ConnectionEvent.h"
#include "receiver/models/ChannelSlot.h"
#include "receiver/net/ReceiverConnection.h"
#include "receiver/services/AsRunLogStore.h"
#include "receiver/services/AsRunRecorder.h"
#include "receiver/services/NewsroomOutputs.h"
#include "receiver/services/OnAirLoudness.h"
#include "sandbox/SandboxApp.h"
#include "sandbox/reporters/SimulatedReporter.h"
#include "sandbox/server/PendrakeApplication.h"
#include "sandbox/server/RtmpServer.h"
#include "sandbox/webapi/SandboxWebApi.h"
#include "shared/net/APIClient.h"
#include "shared/net/APIClientSettings.h"
#include "shared/net/ChannelProtocol.h"

#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <cmath>
#include <cstring>

namespace CP = ChannelProtocol;

namespace {

// The ceiling of a single wait; a wait ends early once its condition holds.
constexpr int LONG_WAIT_MS = 60000;

// A receiver as the shell makes one: signed in, its organisation and region loaded.
struct Receiver
{
    ORVUserPtr user;
    ORVClientPtr client;
    std::unique_ptr<ReceiverConnection> connection;
    // One entry an event, in order of arrival: the type alone, or the type and the user's id, as
    // in "disconnected 57".
    QStringList events;

    ~Receiver()
    {
        // Runs on every way out of a test, also after a failed check. A test that has disposed the
        // connection itself gets a second call here.
        if (connection)
            connection->dispose();
    }
    QString status() const { return connection->status(); }
    int slotCount() const { return int(connection->vChannelSlots().size()); }
};

// What a sink plays, from its monitor, as mono 16-bit samples at 44.1 kHz.
struct SinkRecorder
{
    QProcess parec;

    bool start(const QString& serverAddress, const QString& sink)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Set for parec alone, so that it records from the given server and not from one the
        // test's environment names.
        environment.insert(u"PULSE_SERVER"_qs, serverAddress);
        parec.setProcessEnvironment(environment);
        parec.start(u"parec"_qs,
                    {u"-d"_qs, sink + u".monitor"_qs, u"--raw"_qs, u"--format=s16le"_qs,
                     u"--channels=1"_qs, u"--rate=44100"_qs, u"--latency-msec=20"_qs});
        // True means that the program runs, not that the sink exists; a wrong sink name shows up
        // later as missing samples.
        return parec.waitForStarted();
    }
    // The samples of the next seconds, once that many have come.
    std::vector<qint16> next(double seconds)
    {
        // What has queued since the last call is thrown away, so the samples describe the sink
        // from now on. Without this a check made after a change on air could still be judging the
        // sound from before it.
        parec.readAll();
        // One second is 44100 samples or 88200 bytes. The cast comes before the doubling, so the
        // count is always even and no sample is cut in half.
        const qint64 wanted = qint64(seconds * 44100) * 2;
        QByteArray bytes;
        // Short when the sink stops: the strengths then tell.
        static_cast<void>(QTest::qWaitFor(
            [&] {
                bytes += parec.readAll();
                return bytes.size() >= wanted;
            },
            LONG_WAIT_MS));
        // Cut to the amount asked for when more has come, and simply shorter when the wait ran
        // out.
        std::vector<qint16> samples(size_t(std::min(bytes.size(), wanted)) / 2);
        std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
        return samples;
    }
    ~SinkRecorder()
    {
        parec.terminate();
        parec.waitForFinished(5000);
    }
};

// The strength of one frequency in the samples (Goertzel), on the scale of a sample: a full
// sine of amplitude A gives about A / 2.
double strengthAt(const std::vector<qint16>& samples, double hz)
{
    // The filter is tuned to one frequency, which need not fit a whole number of periods into the
    // samples. Each step needs just the two values before it, so no spectrum is computed.
    const double coefficient = 2 * std::cos(2 * M_PI * hz / 44100);
    double previous = 0;
    double beforePrevious = 0;
    for (qint16 sample : samples) {
        const double value = sample + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = value;
    }
    // The squared magnitude at that frequency, from the last two filter values. Rounding can bring
    // it slightly below zero when the tone is absent, and the square root would then be NaN, hence
    // the max() below.
    const double power = previous * previous + beforePrevious * beforePrevious -
                         coefficient * previous * beforePrevious;
    // Dividing by the count makes recordings of different length comparable: a sine of amplitude
    // 2000 gives about 1000 for one second as for three.
    return samples.empty() ? 0 : std::sqrt(std::max(power, 0.0)) / double(samples.size());
}

} // namespace

class TestReceiverSandbox : public QObject, private ReceiverSandboxFixture
{
    Q_OBJECT

private:
    std::unique_ptr<RtmpFactory> factory;
    FakeMicrophone mic;

    // rtmp: the factory of the connection's streams; the test's own when none.
    std::unique_ptr<Receiver> signIn(const QString& name, const QString& password,
                                     IRtmpFactory* rtmp = nullptr)
    {
        auto r = std::make_unique<Receiver>();
        const SandboxSignIn account = SandboxSignIn::signIn(name, password);
        r->user = account.user;
        r->client = account.client;

        r->connection = makeConnection(rtmp ? *rtmp : *factory);
        r->connection->blnPrimaryReceiver = r->user->IsPrimaryReceiver();
        r->connection->setMicMicrophone(&mic);
        Receiver* raw = r.get();
        for (const QString& type : {ConnectionEvent::NEW_CONNECTION, ConnectionEvent::DISCONNECTED,
                                    ConnectionEvent::LOGGED_OUT, ConnectionEvent::SHUT_DOWN}) {
            r->connection->addEventListener(type, [raw](const Event& event) {
                const auto* ce = event.as<ConnectionEvent>();
                raw->events << (ce && ce->user() ? event.type() + u' ' + ce->user()->Id()
                                                 : event.type());
            });
        }
        return r;
    }

    std::unique_ptr<Receiver> primaryWithReporters(IRtmpFactory* rtmp = nullptr)
    {
        auto r = signIn(u"newsroom"_qs, u"sandbox-newsroom"_qs, rtmp);
        if (!r->user || !r->client->Region())
            return {};
        // Nothing is awaited here; a test has to wait for admission or for the status it needs
        // before it looks at slots or streams.
        r->connection->connect(r->user, r->client);
        return r;
    }

    LiveStreamRegistry& streams() const { return sandbox->app()->pendrake().streams(); }
    QVariant control(const QString& key) const
    {
        const auto properties = sandbox->app()->pendrake().sharedObjects().properties(
            CP::channelControlName(sandbox->clientId()));
        return properties.contains(key) ? properties.value(key).toVariant() : QVariant();
    }

    bool allAdmitted(const Receiver& r, int count) const
    {
        return reportersAdmitted(*r.connection, count);
    }

    // The sandbox's session logs of a user (by raw id).
    QList<QJsonObject> sessionLogsOf(const QString& rawId) const
    {
        QList<QJsonObject> logs;
        for (const QJsonObject& log : sandbox->app()->webApi().sessionLogs()) {
            if (log.value(u"User"_qs).toString() == rawId)
                logs.append(log);
        }
        return logs;
    }

    // The sandbox's own record of a session log: an update that changes nothing answers it.
    QJsonObject storedSessionLog(const QString& id)
    {
        return askApiClient(
                   APIClientEvent::UPDATE_COMPLETED,
                   [&] { return APIClient::getInstance().update(u"sessionlog"_qs, id, {}); })
            .toObject();
    }

private slots:
    // Before anything talks to a sound server.
    void initTestCase() { QVERIFY2(startSoundServer(), qPrintable(failure())); }

    void init()
    {
        // More reporters than one connection to the media server carries streams for.
        const int reporters =
            QByteArray(QTest::currentTestFunction()) == "everyReporterWhoseCueIsOnHearsIt" ? 37 : 3;
        QVERIFY2(startSandbox(reporters), qPrintable(failure()));
        factory = std::make_unique<RtmpFactory>(clock);
    }

    void cleanup()
    {
        stopSandbox();
        factory.reset();
    }

    void reportersAreAdmittedAndTheFirstIsHeard()
    {
        auto r = primaryWithReporters();
        QVERIFY(r);
        QTRY_VERIFY_WITH_TIMEOUT(allAdmitted(*r, 3), LONG_WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(r->status(), CP::STATUS_STREAMING, LONG_WAIT_MS);
        QVERIFY(reporter(0).isOnAir());
        QVERIFY(r->connection->vChannelSlots().first()->blnActive());
        QTRY_VERIFY_WITH_TIMEOUT(streams().playerCount(reporter(0).liveStreamName()) >= 1,
                                 LONG_WAIT_MS);
        // The ids are listed in the reporters' order with commas between them; the third is read
        // from its profile.
        const QString everyone = u"57,58,"_qs + reporter(2).profile().userId;
        QCOMPARE(control(CP::PROPERTY_CONNECTED_USERS).toString(), everyone);
        // The live delay of the user on air is measured.
        QTRY_VERIFY_WITH_TIMEOUT(r->connection->vChannelSlots().first()->numDelay() >= 0,
                                 LONG_WAIT_MS);

        // The primary receiver publishes every reporter's cue; a cue goes off and on again.
        for (int i = 0; i < 3; ++i)
            QTRY_VERIFY_WITH_TIMEOUT(streams().isPublished(reporter(i).cueStreamName()),
                                     LONG_WAIT_MS);
        // The users stand in the same order as the reporters, so index 1 is reporter(1), whose cue
        // is watched below.
        const ORVUserPtr ben = r->connection->vConnectedUsers().at(1);
        r->connection->deactivateOutgoingStream(ben);
        QTRY_VERIFY_WITH_TIMEOUT(!streams().isPublished(reporter(1).cueStreamName()), LONG_WAIT_MS);
        // By now the second cue has gone from the server, so a switch that took down more than the
        // one asked for would show here.
        QVERIFY(streams().isPublished(reporter(0).cueStreamName()));
        r->connection->activateOutgoingStream(ben);
        QTRY_VERIFY_WITH_TIMEOUT(streams().isPublished(reporter(1).cueStreamName()), LONG_WAIT_MS);

        // Another receiver takes over the user on air and switches a cue, but publishes
        // nothing itself: without the primary no cue goes out.
        auto second = signIn(u"studio2"_qs, u"sandbox-studio2"_qs);
        QVERIFY(!second->connection->blnPrimaryReceiver);
        second->connection->connect(second->user, second->client);
        // The whole list is compared: this receiver takes over the one user on air and none of the
        // other two. That is why index 0 of its users is user 57 below.
        QTRY_COMPARE_WITH_TIMEOUT(second->events, QStringList{u"newConnection 57"_qs},
                                  LONG_WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(second->status(), CP::STATUS_STREAMING, LONG_WAIT_MS);
        second->connection->deactivateOutgoingStream(second->connection->vConnectedUsers().at(0));
        // The second receiver gave the order, but the stream that ends is the one the primary
        // publishes.
        QTRY_VERIFY_WITH_TIMEOUT(!streams().isPublished(reporter(0).cueStreamName()), LONG_WAIT_MS);
        second->connection->activateOutgoingStream(second->connection->vConnectedUsers().at(0));
        QTRY_VERIFY_WITH_TIMEOUT(streams().isPublished(reporter(0).cueStreamName()), LONG_WAIT_MS);
        // The switch made on the second receiver has also reached the slot of the primary.
        QVERIFY(r->connection->vChannelSlots().at(0)->blnTxActive());
        // The second receiver stays connected, so a cue it published itself would outlive this and
        // be noticed.
        r->connection->dispose();
        QTRY_VERIFY_WITH_TIMEOUT(!streams().isPublished(reporter(0).cueStreamName()), LONG_WAIT_MS);
        // No cue comes back: the disposed primary is the only one that publishes, and nothing
        // later than its closing would show a late one, so this watches for a while.
        const auto anyCue = [&] {
            for (int i = 0; i < 3; ++i) {
                if (streams().isPublished(reporter(i).cueStreamName()))
                    return true;
            }
            return false;
        };
        // The condition is tried at once and then again and again for a second, so the other two
        // cues have to be gone together with the first.
        QVERIFY(!QTest::qWaitFor(anyCue, 1000));
    }

    void aPreviewIsHeardOnlyOnThePreviewDevice()
    {
        // Two sinks of their own: the programme and the preview, chosen by id.
        const int programmeSink = pulse.loadModule(
            u"module-null-sink"_qs, {u"sink_name=tessavo_programme"_qs, u"rate=44100"_qs});
        const int previewSink = pulse.loadModule(
            u"module-null-sink"_qs, {u"sink_name=tessavo_preview"_qs, u"rate=44100"_qs});
        QVERIFY2(programmeSink >= 0 && previewSink >= 0, qPrintable(pulse.error()));
        auto outputs = std::make_unique<NewsroomOutputs>(clock);
        // The list is refreshed at each try until both new sinks are in it; only then are they
        // chosen by id.
        QVERIFY(QTest::qWaitFor(
            [&] {
                outputs->programme().refresh();
                const auto ids = outputs->programme().ids();
                return ids.contains("tessavo_programme") && ids.contains("tessavo_preview");
            },
            10000));
        outputs->chooseProgramme("tessavo_programme");
        outputs->choosePreview("tessavo_preview");
        // Waits until the preview counts as a device apart from the programme, before a factory is
        // made for each of them.
        QVERIFY(QTest::qWaitFor(
            [&] {
                outputs->preview().refresh();
                return outputs->previewApart();
            },
            10000));
        // Both factories stand before the receiver, so they outlive the connection that plays
        // through them.
        MediaRtmpFactory programme(clock, outputs->programme());
        MediaRtmpFactory preview(clock, outputs->preview());

        auto r = primaryWithReporters(&programme);
        QVERIFY(r);
        r->connection->setPreviewRtmp(&preview);
        QTRY_VERIFY_WITH_TIMEOUT(allAdmitted(*r, 3), LONG_WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(r->status(), CP::STATUS_STREAMING, LONG_WAIT_MS);
        QVERIFY(reporter(0).isOnAir());
        const double onAirHz = reporter(0).profile().pitchHz;
        const double previewHz = reporter(1).profile().pitchHz;
        // Over one second a tone leaks into a measurement 50 Hz away with roughly 1/157 of its
        // strength, far below the 1/20 allowed further down. Closer pitches would blur that check.
        QVERIFY(std::abs(onAirHz - previewHz) > 50);

        r->connection->previewUser(r->connection->vConnectedUsers().at(1));
        QCOMPARE(r->connection->previewedUser(), r->connection->vConnectedUsers().at(1));
        QTRY_VERIFY_WITH_TIMEOUT(streams().playerCount(reporter(1).liveStreamName()) >= 1,
                                 LONG_WAIT_MS);
        // Nobody else went on air.
        QVERIFY(reporter(0).isOnAir());
        QVERIFY(!reporter(1).isOnAir());

        SinkRecorder onProgramme;
        SinkRecorder onPreview;
        QVERIFY2(onProgramme.start(pulse.serverAddress(), u"tessavo_programme"_qs) &&
                     onPreview.start(pulse.serverAddress(), u"tessavo_preview"_qs),
                 "parec is needed (scripts/install-deps)");
        // Each sink plays its reporter's tone, and hardly a trace of the other's.
        const auto heard = [&](SinkRecorder& sink, double own, double other) {
            for (int attempt = 0; attempt < 20; ++attempt) {
                const std::vector<qint16> samples = sink.next(1.0);
                const double ownStrength = strengthAt(samples, own);
                const double otherStrength = strengthAt(samples, other);
                // A tone of amplitude 2000 measures about 1000, which passes if the other tone
                // stays below 50. The fixed floor of 500 keeps near silence from passing on the
                // ratio alone.
                if (ownStrength > 500 && otherStrength < ownStrength / 20)
                    return QString();
                if (attempt == 19)
                    return u"%1 Hz at %2, %3 Hz at %4"_qs.arg(own)
                        .arg(ownStrength)
                        .arg(other)
                        .arg(otherStrength);
            }
            return u"no samples"_qs;
        };
        QString failure = heard(onProgramme, onAirHz, previewHz);
        QVERIFY2(failure.isEmpty(), qPrintable(u"programme: "_qs + failure));
        failure = heard(onPreview, previewHz, onAirHz);
        QVERIFY2(failure.isEmpty(), qPrintable(u"preview: "_qs + failure));

        // Going on air ends the preview: the user is heard on the programme alone.
        r->connection->activateIncomingStream(r->connection->vConnectedUsers().at(1));
        QTRY_VERIFY_WITH_TIMEOUT(!r->connection->previewedUser(), LONG_WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(reporter(1).isOnAir(), LONG_WAIT_MS);
        // Exactly one player: the preview's has closed, and the programme's is the one that is
        // left.
        QTRY_COMPARE_WITH_TIMEOUT(streams().playerCount(reporter(1).liveStreamName()), 1,
                                  LONG_WAIT_MS);
        // The pitches have changed places: the user just previewed has to be heard here, and the
        // reporter who was on air before has to be gone.
        failure = heard(onProgramme, previewHz, onAirHz);
        QVERIFY2(failure.isEmpty(), qPrintable(u"programme after going on air: "_qs + failure));

        r->connection->dispose();
        // The receiver goes before the sinks are unloaded, so that it no longer plays on a device
        // being taken away.
        r.reset();
        pulse.unloadModule(programmeSink);
        pulse.unloadModule(previewSink);
    }

    void aReporterSilentOnKeepAliveIsRemoved()
    {
        // Set before the receiver connects. The times are in seconds: a frequency of 2 within a
        // time-out of 6.
        Preferences::setTimeoutEnabled(true);
        Preferences::setKeepaliveFrequency(2);
        Preferences::setKeepaliveTimeout(6);
        auto r = primaryWithReporters();
        QVERIFY(r);
        QTRY_VERIFY_WITH_TIMEOUT(allAdmitted(*r, 3), LONG_WAIT_MS);
        QVERIFY(sandbox->command(u"reporter 3 nokeepalive"_qs).contains(u"ok"_qs));
        // The id is read while the reporter is still there, to build the exact event text to wait
        // for.
        const QString cleo = u"disconnected "_qs + reporter(2).profile().userId;
        QTRY_VERIFY_WITH_TIMEOUT(r->events.contains(cleo), LONG_WAIT_MS);
        QVERIFY(alerts->titles().contains(u"Connection failure"_qs));
        QCOMPARE(alerts->alerts().last().request.text, u"Lost connection to Cleo Field"_qs);
        QCOMPARE(r->slotCount(), 2);
        // The others keep themselves alive and stay; the check runs on the real clock of a
        // sandbox in the same run, so half a time-out of watching shows a wrong removal.
        QVERIFY(!QTest::qWaitFor([&] { return r->slotCount() != 2; }, 3000));
        // Compares all the removals seen, so a second removal of the same user fails as much as
        // one of another.
        QCOMPARE(r->events.filter(u"disconnected"_qs), QStringList{cleo});
    }

    void aReporterWhoLeavesIsRemovedAndTheNextGoesOnAir()
    {
        auto r = primaryWithReporters();
        QVERIFY(r);
        QTRY_VERIFY_WITH_TIMEOUT(allAdmitted(*r, 3), LONG_WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(streams().playerCount(reporter(0).liveStreamName()) >= 1,
                                 LONG_WAIT_MS);
        // This is reporter(0), user 57, who was on air.
        QVERIFY(sandbox->command(u"reporter 1 leave"_qs).contains(u"ok"_qs));
        QTRY_VERIFY_WITH_TIMEOUT(r->events.contains(u"disconnected 57"_qs), LONG_WAIT_MS);
        // Nobody is put on air by the test: the receiver has to choose the next reporter and start
        // playing that stream by itself.
        QTRY_VERIFY_WITH_TIMEOUT(reporter(1).isOnAir(), LONG_WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(streams().playerCount(reporter(1).liveStreamName()) >= 1,
                                 LONG_WAIT_MS);
        QCOMPARE(r->slotCount(), 2);
        QCOMPARE(r->connection->vChannelSlots().first()->numSlotID(), 1);
        QVERIFY(r->connection->vChannelSlots().first()->blnActive());
        QCOMPARE(r->status(), CP::STATUS_STREAMING);
    }

    void everyReporterWhoseCueIsOnHearsIt()
    {
        // One reporter of the seed may not stream: 36 are admitted, each with the cue on, four
        // more than one connection carries streams for.
        constexpr int ADMITTED = 36;
        ToneMicrophone tone(clock, 660);
        QVERIFY2(tone.isUsable(), qPrintable(tone.error()));
        auto r = primaryWithReporters();
        QVERIFY(r);
        r->connection->setMicMicrophone(&tone);
        QTRY_COMPARE_WITH_TIMEOUT(r->slotCount(), ADMITTED, LONG_WAIT_MS);
        QHash<QString, SimulatedReporter*> reporters;
        for (const auto& reporter : sandbox->app()->reporters())
            reporters.insert(reporter->profile().userId, reporter.get());
        QStringList deaf;
        const bool allHear = QTest::qWaitFor(
            [&] {
                deaf.clear();
                for (const auto& slot : r->connection->vChannelSlots()) {
                    SimulatedReporter* reporter = reporters.value(slot->usrUser()->Id());
                    if (!slot->blnTxActive() || !reporter || reporter->cueLevel() <= 0)
                        deaf << slot->usrUser()->Id();
                }
                return deaf.isEmpty();
            },
            LONG_WAIT_MS);
        QVERIFY2(allHear, qPrintable(u"no cue heard by "_qs + deaf.join(u", "_qs)));
        for (const auto& slot : r->connection->vChannelSlots())
            QVERIFY(!slot->blnCueUnheard());
        QVERIFY(!alerts->titles().contains(ReceiverConnection::CUE_NOT_HEARD_TITLE));
    }

    void theMediaServerRestartsMidSession()
    {
        auto r = primaryWithReporters();
        QVERIFY(r);
        QTRY_VERIFY_WITH_TIMEOUT(allAdmitted(*r, 3), LONG_WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(r->status(), CP::STATUS_STREAMING, LONG_WAIT_MS);
        QStringList statuses;
        // Stays -1 until streaming returns after a reconnect.
        int slotsWhenStreamingAgain = -1;
        r->connection->addEventListener(ConnectionEvent::STATUS_CHANGE, [&](const Event&) {
            statuses << r->status();
            // The slots are counted at the very moment the status is back. A count taken later
            // could not tell users who were kept from users who were dropped and admitted again.
            if (r->status() == CP::STATUS_STREAMING && statuses.contains(CP::STATUS_RECONNECTING) &&
                slotsWhenStreamingAgain < 0)
                slotsWhenStreamingAgain = r->slotCount();
        });
        RtmpServer& server = sandbox->app()->server();
        server.close();
        QTRY_VERIFY_WITH_TIMEOUT(statuses.contains(CP::STATUS_RECONNECTING), LONG_WAIT_MS);
        // Back only once every reporter has seen it go too.
        for (int i = 0; i < 3; ++i)
            QTRY_VERIFY_WITH_TIMEOUT(!reporter(i).isConnected(), LONG_WAIT_MS);
        QString error;
        // The same address as before, and the standard port of RTMP, so the reconnecting receiver
        // and reporters find the server where they left it.
        QVERIFY2(server.listen(sandbox->address(), 1935, &error), qPrintable(error));
        // Back on air with the users it had; a connected user is not admitted twice, so the
        // reporters go on as admitted once they see themselves listed.
        QTRY_VERIFY_WITH_TIMEOUT(slotsWhenStreamingAgain >= 0, LONG_WAIT_MS);
        // All three slots were there at the first moment of streaming, so the session was carried
        // over and not built up anew.
        QCOMPARE(slotsWhenStreamingAgain, 3);
        QCOMPARE(r->slotCount(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(streams().playerCount(reporter(0).liveStreamName()) >= 1,
                                 LONG_WAIT_MS);
        // The newsroom is heard again: every cue is published on the new session.
        for (int i = 0; i < 3; ++i)
            QTRY_VERIFY_WITH_TIMEOUT(streams().isPublished(reporter(i).cueStreamName()),
                                     LONG_WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(allAdmitted(*r, 3), LONG_WAIT_MS);
        QCOMPARE(r->slotCount(), 3);
    }

    void aRecordedFilePlaysToComplete()
    {
        auto r = primaryWithReporters();
        QVERIFY(r);
        QTRY_VERIFY_WITH_TIMEOUT(reporter(0).isOnAir(), LONG_WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(r->status(), CP::STATUS_STREAMING, LONG_WAIT_MS);
        // The recordings connection makes its file stream as soon as the server lets it in.
        QVERIFY2(sandbox->waitForOutput(u"joined \""_qs + CP::RECORDINGS_APPLICATION + u'"',
                                        LONG_WAIT_MS),
                 qPrintable(sandbox->output().join(u'\n')));
        // The controller may still be joining: it says so and writes nothing.
        QStringList reply;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         // The command is sent again at each try until the first "ok", which ends
                         // the loop, so one request to play is accepted and no more.
                         reply = sandbox->command(u"play chime.wav"_qs);
                         return reply.contains(u"ok"_qs);
                     },
                     LONG_WAIT_MS),
                 qPrintable(reply.join(u'\n')));
        // The line comes from the sandbox but tells what the receiver reported, so the order to
        // play, the file's stream and the report back have all worked.
        QVERIFY(sandbox->waitForOutput(u"the receiver reports COMPLETE"_qs, LONG_WAIT_MS));
    }

    // The as-run log of a session: on air, switched by the desk, a reporter lost, logout; the
    // audio on air plays on the private sound server and is measured there.
    void theAsRunLogHoldsTheSession()
    {
        // The sandbox as a program of its own, as the receiver meets it.
        APIClient::releaseInstance();
        sandbox = std::make_unique<SandboxFixture>();
        SandboxFixture::Options options;
        options.reporters = 3;
        options.mode = SandboxFixture::Mode::ChildProcess;
        QVERIFY2(sandbox->start(options), qPrintable(sandbox->errorString()));
        APIClient::configure(clock, sandbox->clientSettings());
        Preferences::setTimeoutEnabled(true);
        Preferences::setKeepaliveFrequency(2);
        Preferences::setKeepaliveTimeout(6);
        OnAirLoudness loudness;
        MediaRtmpFactory media(clock);
        media.setOutputWrapper(loudness.outputWrapper());
        AsRunLogStore store(AsRunLogStore::folderIn(profile->path()));
        AsRunRecorder recorder(clock, store, &loudness, nullptr);
        auto r = primaryWithReporters(&media);
        QVERIFY(r);
        recorder.attach(*r->connection);
        QTRY_VERIFY_WITH_TIMEOUT(r->slotCount() == 3, LONG_WAIT_MS);
        // The reporters in the order they were admitted; the sandbox names them by number.
        const QString ada = r->connection->vConnectedUsers().at(0)->Id();
        const QString ben = r->connection->vConnectedUsers().at(1)->Id();
        const QString cleo = r->connection->vConnectedUsers().at(2)->Id();
        int benNumber = 0;
        static const QRegularExpression reporterLine(
            u"^  reporter ([0-9]+): .* \\(id ([^)]+)\\)"_qs);
        for (const QString& line : sandbox->output()) {
            const auto match = reporterLine.match(line);
            if (match.hasMatch() && match.captured(2) == ben)
                benNumber = match.captured(1).toInt();
        }
        QVERIFY(benNumber > 0);
        QTRY_VERIFY_WITH_TIMEOUT(loudness.onAir().seconds >= 2 &&
                                     loudness.onAirStreamName().endsWith(u'-' + ada),
                                 LONG_WAIT_MS);
        // The desk puts Ben on air.
        r->connection->activateIncomingStream(r->connection->vConnectedUsers().at(1));
        QTRY_VERIFY_WITH_TIMEOUT(recorder.openEntry() && recorder.openEntry()->userId == ben,
                                 LONG_WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(loudness.onAirStreamName().endsWith(u'-' + ben) &&
                                     loudness.onAir().seconds >= 2,
                                 LONG_WAIT_MS);
        // Ben's app stops its keep-alives: lost; the first slot goes on air.
        QVERIFY(sandbox->command(u"reporter %1 nokeepalive"_qs.arg(benNumber)).contains(u"ok"_qs));
        QTRY_VERIFY_WITH_TIMEOUT(r->events.contains(u"disconnected "_qs + ben), LONG_WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.openEntry() && recorder.openEntry()->userId == ada,
                                 LONG_WAIT_MS);
        r->connection->logout();
        QTRY_VERIFY_WITH_TIMEOUT(r->events.contains(ConnectionEvent::LOGGED_OUT), LONG_WAIT_MS);
        QVERIFY(!recorder.openEntry());

        const AsRunLogStore::Day day = store.readDay(QDate::currentDate());
        QCOMPARE(day.skippedLines, 0);
        QStringList seen;
        QList<AsRunEntry> onAir;
        for (const AsRunEntry& e : day.entries) {
            seen << e.kind + u' ' + e.userId + u' ' + e.ended;
            if (e.kind == AsRunEntry::ON_AIR)
                onAir << e;
        }
        QCOMPARE(seen.filter(u"admitted"_qs),
                 (QStringList{u"admitted "_qs + ada + u' ', u"admitted "_qs + ben + u' ',
                              u"admitted "_qs + cleo + u' '}));
        QCOMPARE(seen.filter(u"on-air"_qs), (QStringList{u"on-air "_qs + ada + u" taken off"_qs,
                                                         u"on-air "_qs + ben + u" lost"_qs,
                                                         u"on-air "_qs + ada + u" logout"_qs}));
        QCOMPARE(seen.filter(u"removed"_qs), (QStringList{u"removed "_qs + ben + u" lost"_qs,
                                                          u"removed "_qs + ada + u" logout"_qs,
                                                          u"removed "_qs + cleo + u" logout"_qs}));
        for (const AsRunEntry& e : onAir) {
            QCOMPARE(e.slot, 1 + int(e.userId == ben));
            QVERIFY(e.end >= e.start);
        }
        // The two that played for seconds: their delays and their tones as the device played
        // them.
        for (int i : {0, 1}) {
            const AsRunEntry& e = onAir.at(i);
            QVERIFY2(std::isfinite(e.delayMedianMs) && e.delayMinMs <= e.delayMedianMs &&
                         e.delayMedianMs <= e.delayMaxMs,
                     qPrintable(QString::number(i) + u' ' + QString::number(e.delayMedianMs)));
            QVERIFY2(std::isfinite(onAir.at(i).integratedLufs) &&
                         onAir.at(i).integratedLufs > -50 && onAir.at(i).integratedLufs < 0,
                     qPrintable(QString::number(onAir.at(i).integratedLufs)));
            QVERIFY(std::isfinite(onAir.at(i).truePeakMaxDbtp) &&
                    onAir.at(i).truePeakMaxDbtp <= 0.5);
        }
    }

    // A web API slower than the client's deadline: each create is sent again, the answers the
    // client gave up on make no second log, and the logout waits until its closes are answered.
    void aSlowWebApiLeavesOneLogClosedAtTheEnd()
    {
        APIClientSettings slow = sandbox->clientSettings();
        slow.requestTimeoutMs = 500;
        APIClient::configure(clock, slow);
        auto r = signIn(u"newsroom"_qs, u"sandbox-newsroom"_qs);
        QVERIFY(r->user && r->client->Region());
        QVERIFY(sandbox->command(u"webapi delay 800"_qs).contains(u"ok"_qs));
        r->connection->connect(r->user, r->client);
        // The first create reached the web API; its answer comes too late for the client.
        QTRY_VERIFY_WITH_TIMEOUT(!sessionLogsOf(r->user->RawId()).isEmpty(), LONG_WAIT_MS);
        QTest::qWait(600);
        QVERIFY(!r->connection->session());
        QVERIFY(sandbox->command(u"webapi delay 0"_qs).contains(u"ok"_qs));
        QTRY_VERIFY_WITH_TIMEOUT(r->connection->session() != nullptr, LONG_WAIT_MS);
        QCOMPARE(sessionLogsOf(r->user->RawId()).size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(allAdmitted(*r, 3), LONG_WAIT_MS);
        const QString ada = r->connection->vConnectedUsers().first()->RawId();
        QTRY_COMPARE_WITH_TIMEOUT(sessionLogsOf(ada).size(), 1, LONG_WAIT_MS);

        QVERIFY(sandbox->command(u"webapi delay 800"_qs).contains(u"ok"_qs));
        r->events.clear();
        r->connection->logout();
        QTRY_VERIFY_WITH_TIMEOUT(r->connection->vConnectedUsers().isEmpty(), LONG_WAIT_MS);
        QTest::qWait(600);
        QVERIFY(!r->events.contains(ConnectionEvent::LOGGED_OUT));
        QVERIFY(sandbox->command(u"webapi delay 0"_qs).contains(u"ok"_qs));
        QTRY_VERIFY_WITH_TIMEOUT(r->events.contains(ConnectionEvent::LOGGED_OUT),
                                 int(ReceiverConnection::SHUT_DOWN_BOUND_MS));
        for (const QString& user : {r->user->RawId(), ada}) {
            const auto logs = sessionLogsOf(user);
            QCOMPARE(logs.size(), 1);
            QCOMPARE(logs.first().value(u"Closed"_qs).toBool(), true);
        }
    }

    void logoutRemovesEveryUserAndClosesTheSessionLog()
    {
        auto r = primaryWithReporters();
        QVERIFY(r);
        QTRY_VERIFY_WITH_TIMEOUT(allAdmitted(*r, 3), LONG_WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(r->connection->session() != nullptr, LONG_WAIT_MS);
        // Kept as text now, because after the logout the log is looked up in the sandbox by its id
        // alone.
        const QString sessionId = r->connection->session()->Id();
        const QJsonObject online = storedSessionLog(sessionId);
        QCOMPARE(online.value(u"User"_qs).toString(), r->user->RawId());
        // The state before the logout, so that the closed log found later is known to be the
        // logout's doing.
        QCOMPARE(online.value(u"Closed"_qs).toBool(), false);
        // The first reporter went live: its slot keeps a log of its own.
        const auto firstSlot = r->connection->vChannelSlots().first();
        QTRY_VERIFY_WITH_TIMEOUT(firstSlot->objSession() != nullptr, LONG_WAIT_MS);
        // Read before the logout takes the slots away.
        const QString slotLogId = firstSlot->objSession()->Id();

        // Drops the events of connecting, so the exact comparison below sees those of the logout
        // only.
        r->events.clear();
        r->connection->logout();
        QTRY_VERIFY_WITH_TIMEOUT(r->events.contains(ConnectionEvent::LOGGED_OUT), LONG_WAIT_MS);
        const QString cleo = reporter(2).profile().userId;
        // The order matters: each user is removed in the order of the slots, and "loggedOut" comes
        // once they are all gone.
        QVERIFY2(r->events == (QStringList{u"disconnected 57"_qs, u"disconnected 58"_qs,
                                           u"disconnected "_qs + cleo, u"loggedOut"_qs}),
                 qPrintable(r->events.join(u", ")));
        // Read from the server, so this waits for the change to travel there. The list of users is
        // then compared without a wait: it has to be empty by the time the channel reads as open.
        QTRY_COMPARE_WITH_TIMEOUT(control(CP::PROPERTY_CHANNEL_CONTROL).toString(),
                                  CP::COMMAND_OPEN, LONG_WAIT_MS);
        QCOMPARE(control(CP::PROPERTY_CONNECTED_USERS).toString(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(!reporter(0).isConnected(), LONG_WAIT_MS);

        const QJsonObject closed = storedSessionLog(sessionId);
        QCOMPARE(closed.value(u"Closed"_qs).toBool(), true);
        const QJsonArray entries = closed.value(u"Events"_qs).toArray();
        // The first entry is still the one from the start of the session, so the logout added to
        // the history and did not replace it.
        QCOMPARE(entries.first().toObject().value(u"Status"_qs).toString(), u"Online"_qs);
        QCOMPARE(entries.last().toObject().value(u"Status"_qs).toString(), u"Offline"_qs);
        const QJsonObject slotLog = storedSessionLog(slotLogId);
        QCOMPARE(slotLog.value(u"Closed"_qs).toBool(), true);
        // The reporter's own log has to close too, with "Ended" where the session log has
        // "Offline".
        QCOMPARE(slotLog.value(u"Events"_qs).toArray().last().toObject().value(u"Status"_qs),
                 QJsonValue(u"Ended"_qs));
    }
};

QTEST_GUILESS_MAIN(TestReceiverSandbox)
#include "tst_receiver_sandbox.moc"
