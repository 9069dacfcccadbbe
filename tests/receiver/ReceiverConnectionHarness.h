/*
 * Wires a ReceiverConnection to in-memory fakes and gives the test the far end of every channel.
 * The usual order is startServices, create, connectReceiver; then field, fieldActive and
 * fieldRemote write as the other parties, and control, active and remote read the shared
 * properties back. Timers run on the fake clock while web API answers come through the Qt event
 * loop, so advance drives both. Events and status changes are collected in the order they happen.
 */
#pragma once

// A receiver connection on the in-memory media server, with the in-memory web API for user
// lookups and session logs. Tests act as the field clients through the server.
#include "tests/support/FakeAvailabilityProbe.h"
#include "tests/support/FakeMediaServer.h"
#include "tests/support/FakeMicrophone.h"
#include "tests/support/FakeNetConnection.h"
#include "tests/support/FakeNetStream.h"
#include "tests/support/FakeRtmpFactory.h"
#include "tests/support/FakeSharedObject.h"
#include "tests/support/FakeWebApi.h"
#include "tests/support/RecordingAlertPresenter.h"

#include "receiver/Preferences.h"
#include "receiver/events/ConnectionEvent.h"
#include "receiver/models/ChannelSlot.h"
#include "receiver/net/ReceiverConnection.h"
#include "shared/net/ChannelProtocol.h"
#include "tests/support/FakeClock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace CP = ChannelProtocol;

// The members are public so that a test can steer the fakes directly. connection is null until
// create has run, and user and client are null until makeAccount has.
class ReceiverConnectionHarness
{
public:
    // Ids of the seed's field users as the channels name them.
    static inline const QString ADA = QStringLiteral("57");                        // legacy id
    static inline const QString BEN = QStringLiteral("58");                        // legacy id
    static inline const QString CLEO = QStringLiteral("6a1f00000000000000000403"); // raw id
    static inline const QString DAN = QStringLiteral("59"); // has no Permissions
    static inline const QString CLIENT = QStringLiteral("31");
    static inline const QString CLIENT_ID = QStringLiteral("6a1f00000000000000000101");
    static inline const QString PRIMARY_ID = QStringLiteral("6a1f00000000000000000201");
    static inline const QString REGION_ID = QStringLiteral("6a1f00000000000000000301");
    static inline const QString RECORDINGS_HOST = QStringLiteral("recordings.test");

    // Monday 4 March 2024, 10:00 local time.
    static QDateTime defaultStart() { return QDateTime(QDate(2024, 3, 4), QTime(10, 0)); }

    explicit ReceiverConnectionHarness(const QDateTime& start = defaultStart())
        : clock(start.toMSecsSinceEpoch()), server(clock), factory(server), alerts(&clock)
    {
    }

    ~ReceiverConnectionHarness()
    {
        // Without this, the members declared after connection (events, statuses, onEvent) would be
        // destroyed before it, while the listeners added in create still refer to them. Ending the
        // connection here keeps them alive for whatever it dispatches on its way out. It is null
        // if create never ran.
        if (connection)
            connection->dispose();
        connection.reset();
    }

    // The web API with the organisation's field users, and the preferences in a folder of
    // their own.
    bool startServices()
    {
        // Returns false when the temporary folder could not be made. Preferences is reached
        // through static calls, so the folder set below applies to the whole process and not just
        // to this harness.
        if (!profile.isValid())
            return false;
        Preferences::setProfileFolder(profile.path());
        const auto fieldUser = [](const QString& id, const QJsonValue& legacyId,
                                  const QString& name, bool permitted = true) {
            QJsonObject record{{QStringLiteral("Id"), id},
                               {QStringLiteral("Role"), QStringLiteral("User")},
                               {QStringLiteral("Name"), name},
                               {QStringLiteral("OwnedBy"), CLIENT_ID}};
            // A null legacy id leaves the key out instead of storing a JSON null, as for Cleo, who
            // is known by her raw id alone. In the same way permitted = false leaves out
            // Permissions altogether, rather than writing an empty list.
            if (!legacyId.isNull())
                record.insert(QStringLiteral("LegacyId"), legacyId);
            if (permitted)
                record.insert(QStringLiteral("Permissions"), QJsonArray{QStringLiteral("stream")});
            return record;
        };
        const QString user = QStringLiteral("user");
        web.addRecord(user, fieldUser(QStringLiteral("6a1f00000000000000000401"), 57,
                                      QStringLiteral("Ada Field")));
        // Ben's LegacyId goes in as the string "58", Ada's and Dan's as numbers, so lookups meet
        // both JSON forms.
        web.addRecord(user, fieldUser(QStringLiteral("6a1f00000000000000000402"), BEN,
                                      QStringLiteral("Ben Field")));
        web.addRecord(user, fieldUser(CLEO, QJsonValue(), QStringLiteral("Cleo Field")));
        web.addRecord(user, fieldUser(QStringLiteral("6a1f00000000000000000404"), 59,
                                      QStringLiteral("Dan Unlisted"), false));
        return true;
    }

    // Builds the connection without connecting it. The listeners are in place before
    // connectReceiver runs, so events raised by the connect itself are recorded too.
    void create(bool primary = true)
    {
        connection = std::make_unique<ReceiverConnection>(
            clock, factory, web, alerts,
            [this] {
                auto made = std::make_unique<FakeAvailabilityProbe>();
                // The caller of this function becomes the owner of the probe. The raw pointer is
                // for the test, names the probe made last, and is valid only while its owner keeps
                // it.
                probe = made.get();
                return made;
            },
            RECORDINGS_HOST);
        connection->blnPrimaryReceiver = primary;
        for (const QString& type : {ConnectionEvent::NEW_CONNECTION, ConnectionEvent::DISCONNECTED,
                                    ConnectionEvent::ACTIVATED_OUTGOING_STREAM,
                                    ConnectionEvent::DEACTIVATED_OUTGOING_STREAM,
                                    ConnectionEvent::LOGGED_OUT, ConnectionEvent::RESET_NOW,
                                    ConnectionEvent::SHUT_DOWN, ConnectionEvent::PREVIEW_CHANGED}) {
            connection->addEventListener(type, [this](const Event& event) {
                const auto* ce = event.as<ConnectionEvent>();
                QString entry = event.type();
                // With a user the entry is the type, a space and the user's id, which is the form
                // admit looks for; without one it is the type alone.
                if (ce && ce->user())
                    entry += u' ' + ce->user()->Id();
                events.append(entry);
                // Called after the append, so the hook already finds the entry in events. It runs
                // inside the dispatch, which lets a test act in the middle of an event.
                if (onEvent)
                    onEvent(entry);
            });
        }
        // The status is read while the event is being handled, so one that is soon replaced by
        // another still leaves its entry.
        connection->addEventListener(ConnectionEvent::STATUS_CHANGE, [this](const Event&) {
            statuses.append(connection->status());
        });
    }

    // The signed-in account: the receiver user of the sandbox's organisation, with its region.
    void makeAccount()
    {
        // The empty legacy id keeps LegacyId out of the user. The client has both ids, and its 31
        // is the same id as CLIENT, from which the channel names below are built.
        user = makeUser(PRIMARY_ID, {}, QStringLiteral("Newsroom"));
        client = std::make_shared<ORVClient>(
            QJsonObject{{QStringLiteral("Id"), CLIENT_ID}, {QStringLiteral("LegacyId"), 31}});
        client->setRegion(std::make_shared<ORVRegion>(
            QJsonObject{{QStringLiteral("Id"), REGION_ID},
                        {QStringLiteral("HostName"), QStringLiteral("media.test")}}));
    }

    // Connects and lets the joins and their first syncs arrive.
    void connectReceiver()
    {
        // Needs create first, as connection is used unchecked. Each call makes new user and client
        // objects.
        makeAccount();
        connection->connect(user, client);
        server.settle();
    }

    static ORVUserPtr makeUser(const QString& id, const QString& legacyId,
                               const QString& name = QStringLiteral("User"))
    {
        QJsonObject object{{QStringLiteral("Id"), id}, {QStringLiteral("Name"), name}};
        if (!legacyId.isEmpty())
            object.insert(QStringLiteral("LegacyId"), legacyId);
        return std::make_shared<ORVUser>(object);
    }

    // Lets queued deliveries and web API answers happen until cond holds (or 10 s pass).
    bool waitFor(const std::function<bool()>& cond, int timeoutMs = 10000)
    {
        // The limit counts real time, not the fake clock's. The condition is tried before the
        // deadline is looked at, so it gets one try even with a timeout of 0.
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            server.settle();
            if (cond())
                return true;
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QCoreApplication::sendPostedEvents();
        }
    }

    // Advances the clock in small steps, letting web API answers (which come from the event
    // loop) arrive between them.
    void advance(qint64 ms, qint64 step = 5)
    {
        // The last step is cut to what is left: advance(12) moves the clock by 5, 5 and 2. Events
        // run before each step, so an answer that is ready can start its timers before the clock
        // moves on. step must be above 0, or done would never reach ms.
        for (qint64 done = 0; done < ms; done += step) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents();
            clock.advance(std::min(step, ms - done));
        }
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        server.settle();
    }

    // As the field client: asks for admission, then waits for the receiver's answer.
    bool admit(const QString& id, bool ack = true)
    {
        // events is not cleared here, so an entry from an earlier admission of the same id ends
        // the wait at once. Clear events before admitting an id again.
        const QString expected = ConnectionEvent::NEW_CONNECTION + u' ' + id;
        field(CP::PROPERTY_CHANNEL_CONTROL, CP::command(CP::COMMAND_AUTH, id));
        if (!waitFor([&] { return events.contains(expected); }))
            return false;
        // With ack false the exchange stops after the receiver's answer, and the client stays
        // unconfirmed.
        if (ack) {
            field(CP::PROPERTY_CHANNEL_CONTROL, CP::command(CP::COMMAND_ACK, id));
            server.settle();
        }
        return true;
    }

    // Writes of other parties.
    void field(const QString& key, const QVariant& value)
    {
        // settle runs before the return, so a test can check the receiver's reaction on its next
        // line. The two writers below do the same for their own shared objects.
        server.setProperty(CP::channelControlName(CLIENT), key, value);
        server.settle();
    }
    void fieldActive(const QString& key, const QVariant& value)
    {
        server.setProperty(CP::activeChannelName(CLIENT), key, value);
        server.settle();
    }
    void fieldRemote(const QString& key, const QVariant& value)
    {
        server.setProperty(CP::remoteControlName(CLIENT), key, value);
        server.settle();
    }

    // Gives the server's present value, whichever side wrote it. controlWrites tells the sides
    // apart and keeps the history.
    QVariant control(const QString& key) const
    {
        return server.property(CP::channelControlName(CLIENT), key);
    }
    QVariant active(const QString& key) const
    {
        return server.property(CP::activeChannelName(CLIENT), key);
    }
    QVariant remote(const QString& key) const
    {
        return server.property(CP::remoteControlName(CLIENT), key);
    }
    // The receiver's writes to a property; with changedOnly, those the others were told of.
    QStringList controlWrites(const QString& key = CP::PROPERTY_CHANNEL_CONTROL,
                              bool changedOnly = false) const
    {
        QStringList values;
        // The log holds the writes of both sides, and byField drops those of the field clients.
        // Equal values written again stay in unless changedOnly is set: writes of A, A, B give A,
        // A, B without it and A, B with it.
        for (const FakeMediaServer::Write& w : server.writes()) {
            if (w.object == CP::channelControlName(CLIENT) && w.key == key && !w.byField &&
                !(changedOnly && w.unchanged))
                values.append(w.value.toString());
        }
        return values;
    }

    static QString cue(const QString& id) { return CP::cueStreamName(CLIENT, id); }
    static QString live(const QString& id) { return CP::liveStreamName(CLIENT, id); }

    // The streams of the fake server that play or published a name.
    FakeNetStream* player(const QString& name) const
    {
        // A stream counts only while it is playing. The first match is returned, or null if there
        // is none; playersOf gives all of them when several streams play one name.
        for (FakeNetStream* stream : server.streams()) {
            if (stream->isPlaying() && stream->playName() == name)
                return stream;
        }
        return nullptr;
    }
    QList<FakeNetStream*> playersOf(const QString& name) const
    {
        QList<FakeNetStream*> found;
        for (FakeNetStream* stream : server.streams()) {
            if (stream->isPlaying() && stream->playName() == name)
                found.append(stream);
        }
        return found;
    }
    FakeNetConnection* recordingsConnection() const
    {
        // The connection for recordings is told from the others by the end of its URI. Null means
        // that none has been opened.
        for (FakeNetConnection* c : server.connections()) {
            if (c->uri().endsWith(QLatin1String("/cfx/st")))
                return c;
        }
        return nullptr;
    }
    FakeNetStream* recordedFileStream() const
    {
        FakeNetConnection* recordings = recordingsConnection();
        for (FakeNetStream* stream : server.streams()) {
            // The null test is needed: with no recordings connection, a stream that has no
            // connection either would compare equal and be returned.
            if (recordings && stream->connection() == recordings)
                return stream;
        }
        return nullptr;
    }

    // The receiver's own logs: those that began "Online".
    int receiverSessionLogs()
    {
        int count = 0;
        for (const QJsonObject& log : web.sessionLogs()) {
            // Only the first event decides. For a log without events, at(0) gives an undefined
            // value, which becomes an empty object with an empty status, so the log is not
            // counted.
            const QJsonObject first =
                log.value(QStringLiteral("Events")).toArray().at(0).toObject();
            if (first.value(QStringLiteral("Status")).toString() == QLatin1String("Online"))
                ++count;
        }
        return count;
    }

    // The order of these members matters, as they are built from top to bottom: server takes
    // clock, factory takes server, and alerts takes the clock's address. connection comes after
    // the fakes it is given, so they are there for as long as it is.
    FakeClock clock;
    FakeMediaServer server;
    FakeRtmpFactory factory;
    RecordingAlertPresenter alerts;
    FakeWebApi web;
    QTemporaryDir profile;
    FakeAvailabilityProbe* probe = nullptr;
    std::unique_ptr<ReceiverConnection> connection;
    ORVUserPtr user;
    ORVClientPtr client;
    QStringList events;
    QStringList statuses;
    std::function<void(const QString&)> onEvent;
};
