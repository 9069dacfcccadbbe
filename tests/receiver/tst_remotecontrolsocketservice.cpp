/*
 * Runs a RemoteControlSocketService on a real loopback socket and checks both ends: the framed
 * JSON a client gets back, and the calls and alerts that reach a fake receiver and a recording
 * alert presenter. TestClient writes raw text and decodes the replies, while a log handler counts
 * lines of the service's log so that a test can wait for data to be taken. Client and service
 * share one thread, so neither moves on unless the event loop turns; that is why most checks after
 * a send or a connect wait instead of comparing at once.
 */
#include "receiver/Preferences.h"
#include "receiver/services/OnAirLoudness.h"
#include "receiver/services/RemoteControlSocketService.h"
#include "shared/interfaces/Event.h"
#include "shared/utils/ServiceLocator.h"
#include "tests/support/FakeReceiverConnection.h"
#include "tests/support/RecordingAlertPresenter.h"
#include "tests/support/socket/RemoteControlFrameReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>

namespace {
// The three counters grow over the whole run and are not set back between tests, so compare them
// with a value taken just before the step under test.
int g_arrivals = 0;       // "Received:" lines of the service: one per arrival of data
int g_unsent = 0;         // messages the service could not write
int g_replacedClosed = 0; // closings of clients another one had taken over from
QtMessageHandler g_previousHandler = nullptr;

// Recognises events by the category and the wording of the log text. If the service's log messages
// are reworded, this still compiles, but the waits built on the counters run into their timeouts.
void countArrivals(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (qstrcmp(context.category, "tessavo.socket") == 0 && message.startsWith("Received:"))
        ++g_arrivals;
    if (qstrcmp(context.category, "tessavo.socket") == 0 && message.contains("not sent:"))
        ++g_unsent;
    if (qstrcmp(context.category, "tessavo.socket") == 0 && message == "Replaced client closed")
        ++g_replacedClosed;
    // Debug lines end here once they are counted; the other types go on to the handler that was
    // installed before.
    if (g_previousHandler && type != QtDebugMsg)
        g_previousHandler(type, context, message);
}

QJsonObject json(const QByteArray& text)
{
    // Text that does not parse, or is not an object, gives an empty object, so a damaged frame
    // shows up as a failed comparison and does not stop the client.
    return QJsonDocument::fromJson(text).object();
}

QString alertLine(const AlertRequest& alert)
{
    // The same form as the alerts column of requests_data, for example "Message | Studio 2 in 30
    // s".
    return alert.title + " | " + alert.text;
}
} // namespace

// A remote-control client on loopback that reads the service's framed messages.
class TestClient
{
public:
    TestClient()
    {
        // The socket is sender and context in one, so the connection goes away together with it.
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this] {
            reader.feed(socket.readAll());
            QByteArray text;
            // One arrival can hold several frames, so they are taken out until the reader reports
            // something other than Ok. The reader is a member because a frame may also be spread
            // over several arrivals.
            while (reader.next(&text) == RemoteControlFrameReader::Status::Ok)
                messages << json(text);
        });
    }

    bool connectTo(quint16 port)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        // True once the system has completed the TCP connection, which can be before the service
        // has accepted it. connectClient waits for that second step.
        return socket.waitForConnected(5000);
    }

    // Sends one arrival and waits until the service has taken it.
    bool send(const QByteArray& bytes)
    {
        // Read before the write, so that only an arrival logged afterwards ends the wait. The
        // result tells that the data was taken, not that a reply has come back.
        const int before = g_arrivals;
        socket.write(bytes);
        // Hands the bytes to the system now and not on a later turn of the event loop.
        socket.flush();
        return QTest::qWaitFor([&] { return g_arrivals > before; }, 5000);
    }

    // Sends "get-connected-users" and gives every message that came before its reply.
    QList<QJsonObject> messagesBeforeProbe()
    {
        const qsizetype before = messages.size();
        // A timeout is returned as a message with a "failure" entry, so the caller's comparison
        // with the expected messages fails without a check of its own.
        if (!send(R"({"action":"get-connected-users"})"))
            return {{{"failure", "probe not received"}}};
        auto isProbeReply = [](const QJsonObject& m) {
            return m.value("action") == "get-connected-users";
        };
        // The probe has a reply that is bound to come, which replaces a fixed pause after requests
        // that have no answer of their own. The search starts at the old size, so a probe reply
        // already in the list does not end the wait.
        if (!QTest::qWaitFor(
                [&] {
                    return std::any_of(messages.cbegin() + before, messages.cend(), isProbeReply);
                },
                5000))
            return {{{"failure", "no reply to the probe"}}};
        QList<QJsonObject> result = messages.mid(before);
        // Takes out every reply to get-connected-users, not just the last one. Answers to that
        // action therefore cannot be checked through this method; requests() compares them
        // directly.
        result.removeIf(isProbeReply);
        messages.clear();
        return result;
    }

    QTcpSocket socket;
    RemoteControlFrameReader reader;
    QList<QJsonObject> messages;
};

// Qt Test calls initTestCase once, and init and cleanup around each test function and each data
// row. Every row therefore starts with a new service, receiver and alert presenter.
class TestRemoteControlSocketService : public QObject
{
    Q_OBJECT
private:
    // These three are owned by the fixture: init creates them and cleanup deletes them.
    FakeReceiverConnection* receiver = nullptr;
    RecordingAlertPresenter* alerts = nullptr;
    RemoteControlSocketService* service = nullptr;
    // CHANGE events since init. The listen call there already raises two, so tests take the value
    // before a step and compare the difference, or count on from 2.
    int changes = 0;

    // Takes the last word of the status, so a text ending in "on port 40123" gives 40123, with or
    // without a client. For "disabled" the word is no number and the result is 0.
    quint16 port() const { return service->status().section(' ', -1).toUShort(); }

    // A listening service with one connected client.
    bool connectClient(TestClient& client)
    {
        if (!client.connectTo(port()))
            return false;
        // The service accepts the client only when the event loop turns. Without this wait, an
        // event raised right after connecting would find no client and be dropped.
        return QTest::qWaitFor([&] { return service->isConnected(); }, 5000);
    }

    QJsonObject userJson(const QString& id) const
    {
        for (const auto& user : receiver->users) {
            if (user->Id() == id)
                return user->toJson();
        }
        // An id that no user has gives an empty object, which cannot equal the user object in a
        // reply.
        return {};
    }

private slots:
    void initTestCase()
    {
        // A message handler sees only what the category lets through, so debug output must be on
        // for countArrivals to count lines of that level.
        QLoggingCategory::setFilterRules("tessavo.socket.debug=true");
        g_previousHandler = qInstallMessageHandler(countArrivals);
    }

    void init()
    {
        receiver = new FakeReceiverConnection;
        alerts = new RecordingAlertPresenter;
        service = new RemoteControlSocketService(*receiver, *alerts);
        changes = 0;
        // Added before listen, so that the changes raised by listening are counted too.
        service->addEventListener(RemoteControlSocketService::CHANGE,
                                  [this](const Event&) { ++changes; });
        // Port 0 lets the system choose a free port, so the test does not depend on a fixed one;
        // port() reads the choice back.
        QVERIFY(service->listen(0, "127.0.0.1"));
    }

    void cleanup()
    {
        // The service was built on the other two and keeps listeners on the receiver while it is
        // listening, so it goes first.
        delete service;
        delete alerts;
        delete receiver;
    }

    // Each row is one arrival of data and its full effect. Empty lists are expectations as well:
    // no reply, no call to the receiver, or no alert.
    void requests_data()
    {
        QTest::addColumn<QStringList>("users");
        QTest::addColumn<QStringList>("cueOn");
        QTest::addColumn<QString>("failingOperation");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QList<QJsonObject>>("replies"); // "user" given as the user's id
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("alerts"); // "title | text", or the title alone

        const QStringList none;
        const QList<QJsonObject> noReply;
        auto error = [](const QString& text) {
            return QList<QJsonObject>{{{"action", "error"}, {"text", text}}};
        };
        auto notification = [](const QString& action, const QString& id) {
            return QList<QJsonObject>{{{"action", action}, {"user", id}}};
        };

        QTest::newRow("nobody connected")
            << none << none << QString() << QByteArray(R"({"action":"get-connected-users"})")
            << QList<QJsonObject>{{{"action", "get-connected-users"},
                                   {"connected_users", QJsonArray()}}}
            << none << none;
        // 7 stands before 3 on purpose: a list sorted by id would fail here.
        QTest::newRow("users in admission order")
            << QStringList{"7", "3"} << none << QString()
            << QByteArray(R"({"action":"get-connected-users"})")
            << QList<QJsonObject>{{{"action", "get-connected-users"},
                                   {"connected_users", QJsonArray{"7", "3"}}}}
            << none << none;
        // A number is not converted to text: 7 does not find user "7", and the error names the
        // user as null, just as when user_id is missing.
        QTest::newRow("user_id as a number")
            << QStringList{"7"} << none << QString()
            << QByteArray(R"({"action":"disconnect-user","user_id":7})")
            << error("User null not found") << none << none;
        QTest::newRow("user_id missing") << QStringList{"7"} << none << QString()
                                         << QByteArray(R"({"action":"activate-outgoing-stream"})")
                                         << error("User null not found") << none << none;
        // The empty id goes into the text as it is, which leaves two spaces in a row.
        QTest::newRow("empty user_id")
            << QStringList{"7"} << none << QString()
            << QByteArray(R"({"action":"deactivate-outgoing-stream","user_id":""})")
            << error("User  not found") << none << none;
        QTest::newRow("user_id of nobody connected")
            << QStringList{"7"} << none << QString()
            << QByteArray(R"({"action":"disconnect-user","user_id":"99"})")
            << error("User 99 not found") << none << none;
        QTest::newRow("user_id is the raw id")
            << QStringList{"7"} << none << QString()
            << QByteArray(R"({"action":"disconnect-user","user_id":"raw-7"})")
            << error("User raw-7 not found") << none << none;
        // Success is silent for this action: the call reaches the receiver and the client gets no
        // answer.
        QTest::newRow("disconnect-user")
            << QStringList{"7", "3"} << none << QString()
            << QByteArray(R"({"action":"disconnect-user","user_id":"3"})") << noReply
            << QStringList{"disconnectUser:3"} << none;
        // The receiver is called whether the cue is on or off, but the client is told only of a
        // change. Here the cue goes from off to on; in the next row it is on already, so no
        // notification follows.
        QTest::newRow("activate with the cue off")
            << QStringList{"7"} << none << QString()
            << QByteArray(R"({"action":"activate-outgoing-stream","user_id":"7"})")
            << notification("notify-outgoing-stream-activated", "7")
            << QStringList{"activateOutgoingStream:7"} << none;
        QTest::newRow("activate with the cue on")
            << QStringList{"7"} << QStringList{"7"} << QString()
            << QByteArray(R"({"action":"activate-outgoing-stream","user_id":"7"})") << noReply
            << QStringList{"activateOutgoingStream:7"} << none;
        QTest::newRow("deactivate with the cue on")
            << QStringList{"7"} << QStringList{"7"} << QString()
            << QByteArray(R"({"action":"deactivate-outgoing-stream","user_id":"7"})")
            << notification("notify-outgoing-stream-deactivated", "7")
            << QStringList{"deactivateOutgoingStream:7"} << none;
        QTest::newRow("display-message")
            << none << none << QString()
            << QByteArray(R"({"action":"display-message","text":"Studio 2 in 30 s"})") << noReply
            << none << QStringList{"Message | Studio 2 in 30 s"};
        // Without a string there is nothing to show, and neither an alert nor an error is the
        // result. The number in the next row counts as no text.
        QTest::newRow("display-message without text")
            << none << none << QString() << QByteArray(R"({"action":"display-message"})") << noReply
            << none << none;
        QTest::newRow("display-message with a number")
            << none << none << QString() << QByteArray(R"({"action":"display-message","text":5})")
            << noReply << none << none;
        // A known action sent in the wrong direction shows an alert on the receiver, whereas a
        // missing action, or one that is not a string, is passed over in silence in the rows
        // below.
        QTest::newRow("an action the service only sends")
            << QStringList{"7"} << none << QString()
            << QByteArray(R"({"action":"notify-disconnected","user":{"Id":"7"}})") << noReply
            << none << QStringList{"Socket data parse error | Invalid request format"};
        QTest::newRow("error as a request")
            << none << none << QString() << QByteArray(R"({"action":"error","text":"x"})")
            << noReply << none << QStringList{"Socket data parse error | Invalid request format"};
        QTest::newRow("action as a number")
            << none << none << QString() << QByteArray(R"({"action":1})") << noReply << none
            << none;
        QTest::newRow("no action") << none << none << QString() << QByteArray(R"({"text":"x"})")
                                   << noReply << none << none;
        // Valid JSON that is not an object is ignored without an alert, even when it wraps a
        // proper request. Text that does not parse does show one, as the later rows expect.
        QTest::newRow("JSON array")
            << none << none << QString() << QByteArray(R"([{"action":"get-connected-users"}])")
            << noReply << none << none;
        QTest::newRow("number") << none << none << QString() << QByteArray("42") << noReply << none
                                << none;
        QTest::newRow("null") << none << none << QString() << QByteArray(" null ") << noReply
                              << none << none;
        // Only the title is given, so requests() compares that and merely asks that the alert has
        // some text.
        QTest::newRow("not JSON") << none << none << QString() << QByteArray("hello") << noReply
                                  << none << QStringList{"Socket data parse error"};
        // One arrival is parsed as one JSON document. The second object makes the whole text
        // invalid, so not even the first request is carried out.
        QTest::newRow("two requests together")
            << QStringList{"7"} << none << QString()
            << QByteArray(R"({"action":"disconnect-user","user_id":"7"})"
                          R"({"action":"get-connected-users"})")
            << noReply << none << QStringList{"Socket data parse error"};
        // The byte ff cannot occur in UTF-8. The literal is not a raw string like the others
        // because a raw string would keep the escape as plain characters.
        QTest::newRow("invalid UTF-8")
            << none << none << QString()
            << QByteArray("{\"action\":\"display-message\",\"text\":\"\xff\"}") << noReply << none
            << QStringList{"Socket data parse error"};
        // The call is recorded although it fails. The error's text ends up in the alert, and the
        // client is told nothing.
        QTest::newRow("operation that fails")
            << QStringList{"7"} << none << QString("disconnectUser")
            << QByteArray(R"({"action":"disconnect-user","user_id":"7"})") << noReply
            << QStringList{"disconnectUser:7"}
            << QStringList{"Socket data parse error | disconnectUser failed"};
    }
    void requests()
    {
        QFETCH(QStringList, users);
        QFETCH(QStringList, cueOn);
        QFETCH(QString, failingOperation);
        QFETCH(QByteArray, request);
        QFETCH(QList<QJsonObject>, replies);
        QFETCH(QStringList, calls);
        // This local hides the member of the same name, which is why the presenter is reached as
        // this->alerts below.
        QFETCH(QStringList, alerts);

        // The users are put straight into the list before a client is connected, so no
        // notification about them mixes with the replies.
        for (const QString& id : users)
            receiver->users << FakeReceiverConnection::makeUser(id);
        receiver->cueOn = cueOn;
        receiver->failingOperation = failingOperation;
        // Users are named by id in the table; the wire carries the whole user object.
        for (QJsonObject& reply : replies) {
            if (reply.contains("user"))
                reply["user"] = userJson(reply.value("user").toString());
            if (reply.contains("connected_users")) {
                // For example, ["7","3"] becomes the two whole user objects in the same order, so
                // the comparison covers the order too.
                QJsonArray whole;
                for (const auto& id : reply.value("connected_users").toArray())
                    whole.append(userJson(id.toString()));
                reply["connected_users"] = whole;
            }
        }

        TestClient client;
        QVERIFY(connectClient(client));
        // messagesBeforeProbe would remove the very reply these rows expect, so they are compared
        // directly. The row with two requests together also contains this action, but it expects
        // an alert and no reply, and so takes the other branch.
        if (request.contains("get-connected-users") && alerts.isEmpty()) {
            // The request is its own probe.
            QVERIFY(client.send(request));
            QTRY_COMPARE(client.messages, replies);
        } else {
            QVERIFY(client.send(request));
            QCOMPARE(client.messagesBeforeProbe(), replies);
        }
        QCOMPARE(receiver->calls, calls);
        QStringList shown;
        for (qsizetype i = 0; i < this->alerts->alerts().size(); ++i) {
            const AlertRequest& alert = this->alerts->alerts().at(i).request;
            // The expected entry decides how much is compared: without " | " only the title
            // counts. An alert beyond the expected ones is listed in full, so the failed
            // comparison can show what it was.
            const bool titleOnly = i < alerts.size() && !alerts.at(i).contains(" | ");
            shown << (titleOnly ? alert.title : alertLine(alert));
            QCOMPARE(alert.buttons, QStringList{"Ok"});
            QVERIFY2(!alert.text.isEmpty(), qPrintable(alert.title));
        }
        QCOMPARE(shown, alerts);
        QVERIFY(service->isConnected()); // the client stays connected whatever it sent
    }

    void requestInTwoPiecesIsTwoParseErrors()
    {
        receiver->users << FakeReceiverConnection::makeUser("7");
        TestClient client;
        QVERIFY(connectClient(client));
        // send returns only when the first piece has been taken, so the two cannot arrive as one.
        // Neither parses alone and the service does not join them, hence two alerts and no call.
        QVERIFY(client.send(R"({"action":"disconnect-)"));
        QVERIFY(client.send(R"(user","user_id":"7"})"));
        QCOMPARE(alerts->titles(),
                 (QStringList{"Socket data parse error", "Socket data parse error"}));
        // The probe is answered as usual, so the broken pieces do not spoil the request that
        // follows them.
        QCOMPARE(client.messagesBeforeProbe(), QList<QJsonObject>());
        QVERIFY(receiver->calls.isEmpty());
    }

    void notificationsFollowTheConnection_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("action");
        QTest::newRow("new connection") << "newConnection"
                                        << "notify-new-connection";
        QTest::newRow("disconnected") << "disconnected"
                                      << "notify-disconnected";
        QTest::newRow("cue on") << "activatedOutgoingStream"
                                << "notify-outgoing-stream-activated";
        QTest::newRow("cue off") << "deactivatedOutgoingStream"
                                 << "notify-outgoing-stream-deactivated";
    }
    void notificationsFollowTheConnection()
    {
        QFETCH(QString, event);
        QFETCH(QString, action);
        const ORVUserPtr user = FakeReceiverConnection::makeUser("7");
        receiver->raise(event, user); // no client yet: dropped, not kept for later
        TestClient client;
        QVERIFY(connectClient(client));
        receiver->raise(event, user);
        const QJsonObject expected{{"action", action}, {"user", user->toJson()}};
        // One message and not two: the event raised before the client came must not appear here.
        QTRY_COMPARE(client.messages, QList<QJsonObject>{expected});

        service->closeSockets();
        // Closing also takes the service's listeners off the receiver, so later events no longer
        // reach it.
        QVERIFY(!receiver->hasEventListener(event));
    }

    void badUserIsNotified()
    {
        TestClient client;
        QVERIFY(connectClient(client));
        const ORVUserPtr bad = ORVUser::makeBadUser("null", "client-1");
        receiver->raise("deactivatedOutgoingStream", bad);
        QTRY_COMPARE(client.messages.size(), 1);
        const QJsonObject user = client.messages.first().value("user").toObject();
        QCOMPARE(user.value("Name").toString(), QString("Bad User"));
        // A missing key would read as Undefined, which is not equal to Null. The two checks
        // therefore also ask that Client and Image are present in the object.
        QCOMPARE(user.value("Client"), QJsonValue(QJsonValue::Null));
        QCOMPARE(user.value("Image"), QJsonValue(QJsonValue::Null));
    }

    void sendMessageToClient()
    {
        // Must do nothing and leave nothing queued: the list compared below holds the second text
        // alone.
        service->sendMessageToClient("ignored without a client");
        TestClient client;
        QVERIFY(connectClient(client));
        service->sendMessageToClient("On air in 10");
        QTRY_COMPARE(client.messages, (QList<QJsonObject>{{{"action", "display-message"},
                                                           {"text", "On air in 10"}}}));
    }

    // "get-loudness", a request of our own: the figures of the audio on air and of the cue,
    // null where nothing is measured, with the target and the limit of the settings.
    void answersWithTheLoudness()
    {
        QTemporaryDir profile;
        // Settings are read from an empty folder, so the target and the limit expected below do
        // not depend on a profile stored on the machine.
        Preferences::setProfileFolder(profile.path());
        service->setOwnRequests(&OnAirLoudness::answer);
        TestClient client;
        QVERIFY(connectClient(client));
        QVERIFY(client.send(R"({"action":"get-loudness"})"));
        QTRY_COMPARE(client.messages.size(), 1);
        // No OnAirLoudness is registered at this point. Levels are null and not 0, because 0 would
        // be a real and very loud level, while the measured time is simply 0.
        const QJsonObject none{{"momentary", QJsonValue::Null},
                               {"short_term", QJsonValue::Null},
                               {"integrated", QJsonValue::Null},
                               {"true_peak_max", QJsonValue::Null},
                               {"seconds", 0}};
        QCOMPARE(client.messages.takeFirst(), (QJsonObject{{"action", "get-loudness"},
                                                           {"on_air", none},
                                                           {"cue", none},
                                                           {"target", -23},
                                                           {"true_peak_limit", -1}}));

        OnAirLoudness loudness;
        ServiceLocator::addService<OnAirLoudness>(&loudness);
        // Four seconds of a mono 1 kHz sine at 48 kHz, 192,000 samples, which is enough to fill
        // the three-second window of the short-term figure. The peak is 32767 * 10^(-20/20), about
        // 3277, a tenth of full scale.
        std::vector<qint16> tone(48000 * 4);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = qint16(std::lround(32767 * std::pow(10, -20.0 / 20) *
                                         std::sin(2 * M_PI * 1000 * double(i) / 48000)));
        loudness.onAirAnalyser().add(tone.data(), qint64(tone.size()), 48000, 1);
        loudness.flush();
        // Waits until the whole tone has been counted, so that the request below does not get
        // figures of a part of it.
        QTRY_COMPARE(loudness.onAir().seconds, 4.0);
        QVERIFY(client.send(R"({"action":"get-loudness"})"));
        QTRY_COMPARE(client.messages.size(), 1);
        // The registered object is a local of this function, so it has to leave the locator before
        // the function ends.
        ServiceLocator::removeService<OnAirLoudness>();
        const QJsonObject reply = client.messages.takeFirst();
        const QJsonObject onAir = reply.value("on_air").toObject();
        QCOMPARE(onAir.value("integrated").toDouble(), -20.0);
        QCOMPARE(onAir.value("short_term").toDouble(), -20.0);
        QCOMPARE(onAir.value("seconds").toDouble(), 4.0);
        // Only the on-air analyser was fed; the cue must still report no figures.
        QCOMPARE(reply.value("cue").toObject(), none);
        QVERIFY(alerts->alerts().isEmpty());
    }

    // 65,535 bytes of text is the most a frame holds: a reply over it shows the parse error
    // alert, a notification over it is dropped, and what follows still goes out.
    void messagesOverTheFrameLimitAreNotSent()
    {
        // The name alone takes 70,000 bytes, so the user's JSON is over the limit whatever its
        // other fields hold.
        const ORVUserPtr big = FakeReceiverConnection::makeUser("7", QString(70000, 'n'));
        receiver->users << big;
        TestClient client;
        QVERIFY(connectClient(client));
        QVERIFY(client.send(R"({"action":"get-connected-users"})"));
        QTRY_COMPARE(alerts->titles(), QStringList{"Socket data parse error"});
        QVERIFY(alerts->alerts().first().request.text.contains("65535"));

        // The oversized notification goes first. When the small one arrives as the only message,
        // the big one was dropped whole and the framing is still in step.
        receiver->raise("newConnection", big);
        const ORVUserPtr small = FakeReceiverConnection::makeUser("3");
        receiver->raise("newConnection", small);
        QTRY_COMPARE(client.messages.size(), 1);
        QCOMPARE(client.messages.first().value("user").toObject(), small->toJson());
        // Still the single alert from the request: dropping a notification adds none.
        QCOMPARE(alerts->alerts().size(), 1);
        QCOMPARE(client.socket.state(), QAbstractSocket::ConnectedState);
    }

    void secondClientTakesOver()
    {
        receiver->users << FakeReceiverConnection::makeUser("7");
        TestClient first;
        QVERIFY(connectClient(first));
        const int before = changes;
        TestClient second;
        QVERIFY(second.connectTo(port()));
        // isConnected is already true through the first client, so it cannot show the takeover;
        // the change event does, and just one is expected.
        QTRY_COMPARE(changes, before + 1);
        QCOMPARE(service->status(), QString("connected to 127.0.0.1 on port %1").arg(port()));

        // The first client's data and its closing change nothing.
        // The service takes the closing after the data sent before it on the same socket.
        const int arrivals = g_arrivals;
        const int closed = g_replacedClosed;
        first.socket.write(R"({"action":"disconnect-user","user_id":"7"})");
        first.socket.write("garbage");
        first.socket.flush();
        first.socket.disconnectFromHost();
        // The data was sent ahead of the closing, so once the closing is counted, an unchanged
        // g_arrivals means that the data was not taken as requests.
        QTRY_COMPARE(g_replacedClosed, closed + 1);
        QCOMPARE(g_arrivals, arrivals);
        QVERIFY(receiver->calls.isEmpty());
        QVERIFY(alerts->alerts().isEmpty());
        QVERIFY(service->isConnected());

        // Raised before the request, so the second client must get the notification first and the
        // reply after it.
        receiver->raise("newConnection", receiver->users.first());
        QVERIFY(second.send(R"({"action":"get-connected-users"})"));
        QTRY_COMPARE(second.messages.size(), 2);
        QCOMPARE(second.messages.at(0).value("action").toString(),
                 QString("notify-new-connection"));
        QCOMPARE(first.messages, QList<QJsonObject>());
    }

    void statusFollowsTheClient()
    {
        QCOMPARE(changes, 2); // the closing step of listen, then the listening socket
        QVERIFY(port() != 0);
        // The number is read from the status itself, so this comparison is about the wording and
        // the address; the check above covers the number.
        QCOMPARE(service->status(), QString("listening to IP 127.0.0.1 on port %1").arg(port()));
        QVERIFY(service->isListening());
        QVERIFY(!service->isConnected());

        TestClient client;
        QVERIFY(connectClient(client));
        QCOMPARE(changes, 3);
        QCOMPARE(service->status(), QString("connected to 127.0.0.1 on port %1").arg(port()));

        client.socket.disconnectFromHost();
        QTRY_VERIFY(!service->isConnected());
        // The client's leaving is one change, as its coming was, and the service goes back to
        // listening without a new call of listen.
        QCOMPARE(changes, 4);
        QCOMPARE(service->status(), QString("listening to IP 127.0.0.1 on port %1").arg(port()));
    }

    void stopWhileConnectedClosesTheClient()
    {
        TestClient client;
        QVERIFY(connectClient(client));
        const int before = changes;
        service->closeSockets();
        QCOMPARE(service->status(), QString("disabled"));
        QVERIFY(!service->isListening());
        QVERIFY(!service->isConnected());
        // One change for the whole stop, not one for the client and another for the listening
        // socket.
        QCOMPARE(changes, before + 1);
        // The service's own state is right as soon as closeSockets returns, but the client learns
        // of the closing only through the event loop.
        QTRY_COMPARE(client.socket.state(), QAbstractSocket::UnconnectedState);
    }

    void listenAgainOnAnotherPort()
    {
        const quint16 first = port();
        // Called while the service is still listening: the new socket replaces the old one, and
        // the probe below checks that the old port no longer accepts anyone.
        QVERIFY(service->listen(0, "127.0.0.1"));
        QVERIFY(port() != first);
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, first);
        QVERIFY(!probe.waitForConnected(2000));
    }

    void listenFailureLeavesIdle_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("address");
        // -1 is a marker that the test replaces with the port held by occupier. The negative port
        // row uses -2 so that its value is passed on unchanged.
        QTest::newRow("port in use") << -1 << "127.0.0.1";
        // Cut to 16 bits, 70000 would become 4464, a port that could well be opened, so the range
        // has to be checked before any conversion.
        QTest::newRow("port above 65535") << 70000 << "127.0.0.1";
        QTest::newRow("negative port") << -2 << "127.0.0.1";
        QTest::newRow("empty address") << 0 << "";
        // Some systems expand this short form to the loopback address; the service must refuse it.
        QTest::newRow("short address") << 0 << "127.1";
        QTest::newRow("malformed address") << 0 << "127.0.0.256";
        QTest::newRow("IPv6 address") << 0 << "::1";
        // The address is from a block reserved for documentation, so no interface of the machine
        // should have it and binding to it fails.
        QTest::newRow("not a local address") << 0 << "192.0.2.1";
    }
    void listenFailureLeavesIdle()
    {
        QFETCH(int, port);
        QFETCH(QString, address);
        // Declared outside the branch so that it holds the port until the test ends.
        QTcpServer occupier;
        if (port == -1) {
            QVERIFY(occupier.listen(QHostAddress::LocalHost));
            port = occupier.serverPort();
        }
        const int before = changes;
        QString error;
        // The service is listening since init, and a failed listen gives that up as well: one
        // change, then "disabled", with no return to the earlier port.
        QVERIFY(!service->listen(port, address, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(service->status(), QString("disabled"));
        QVERIFY(!service->isListening());
        QCOMPARE(changes, before + 1);
        QVERIFY(!receiver->hasEventListener("newConnection"));
    }

    // A client gone without a word: the write fails, and the connection's dispatch goes on.
    void writeToBrokenClientLeavesTheDispatchAlone()
    {
        TestClient client;
        QVERIFY(connectClient(client));
        bool laterListenerRan = false;
        // Added after the service has put its own listeners on the receiver, to show that a failed
        // write does not keep other listeners from being called.
        receiver->addEventListener("newConnection", [&](const Event&) { laterListenerRan = true; });

        linger reset{1, 0}; // close with a reset, not a goodbye
        // Has to be set before abort, which closes the descriptor.
        QCOMPARE(::setsockopt(int(client.socket.socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset,
                              sizeof reset),
                 0);
        client.socket.abort();
        const int unsent = g_unsent;
        // The event loop does not turn between abort and these events, so the service still
        // believes in its client and tries to write. At least one of the three writes has to fail.
        for (int i = 0; i < 3; ++i)
            receiver->raise("newConnection", FakeReceiverConnection::makeUser("7"));
        QVERIFY(g_unsent > unsent); // the write did fail
        QVERIFY(laterListenerRan);
        QVERIFY(alerts->alerts().isEmpty());
        // The service notices the loss once the event loop turns again, and then waits for the
        // next client.
        QTRY_VERIFY(!service->isConnected());
        QCOMPARE(service->status(), QString("listening to IP 127.0.0.1 on port %1").arg(port()));
    }
};

// Gives the test a QCoreApplication, whose event loop the sockets need, without asking for a
// display. The moc file is included because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestRemoteControlSocketService)
#include "tst_remotecontrolsocketservice.moc"
