// The control page's server on loopback, with real browsers' requests made by hand: who gets
// in, what browsers are told and kept in step with, what their requests do, and what bad,
// hurried or unread browsers get.
#include "tests/support/FakeReceiverConnection.h"

#include "platform/store/EncryptedLocalStore.h"
#include "receiver/Preferences.h"
#include "receiver/services/RemoteControlSocketService.h"
#include "receiver/web/WebControlClient.h"
#include "receiver/web/WebControlServer.h"
#include "tests/support/FakeClock.h"
#include "tests/support/RecordingAlertPresenter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QNetworkRequest>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

#include <memory>

namespace {

// The longest real time to wait for socket traffic. It is unrelated to FakeClock, which moves only
// when a test advances it.
constexpr int WAIT_MS = 5000;

// A browser's WebSocket with what it was told.
struct Browser
{
    QWebSocket socket;
    QList<QJsonObject> messages;
    // Set by an error or a disconnect and not cleared again, so a refused handshake and a later
    // close look the same here.
    bool failed = false;

    Browser()
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket,
                         [this](const QString& text) {
                             // A text that is no JSON object would be listed as an empty object,
                             // so it still counts as a message.
                             messages << QJsonDocument::fromJson(text.toUtf8()).object();
                         });
        // QWebSocket has both a signal and a getter called error; qOverload picks the signal by
        // its argument.
        QObject::connect(&socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error),
                         &socket, [this](QAbstractSocket::SocketError) { failed = true; });
        QObject::connect(&socket, &QWebSocket::disconnected, &socket, [this] { failed = true; });
    }
    QList<QJsonObject> ofType(const QString& type) const
    {
        // Keeps the order of arrival, so last() on the result is the newest message of that type.
        QList<QJsonObject> found;
        for (const QJsonObject& m : messages) {
            if (m.value("type") == type)
                found << m;
        }
        return found;
    }
    QJsonObject lastState() const
    {
        const auto states = ofType("state");
        // An empty object means no state has arrived yet, which the tests use as the sign that a
        // browser is not admitted.
        return states.isEmpty() ? QJsonObject() : states.last();
    }
    QStringList names() const
    {
        QStringList names;
        for (const QJsonValue& row : lastState().value("rows").toArray())
            names << row.toObject().value("name").toString();
        return names;
    }
    void send(const QByteArray& text) { socket.sendTextMessage(QString::fromUtf8(text)); }
};

} // namespace

class TestWebControlServer : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests of the class, so the stores that init() opens one after another find the
    // same profile.
    QTemporaryDir folder;
    FakeClock clock;
    std::unique_ptr<EncryptedLocalStore> store;
    RecordingAlertPresenter alerts;
    std::unique_ptr<FakeReceiverConnection> connection;
    std::unique_ptr<RemoteControlSocketService> socketService;
    std::unique_ptr<WebControlServer> server;
    QString key;
    // Held by pointer so that growing the vector does not move a Browser: its handlers capture its
    // address, and the tests keep the pointers from open() until cleanup().
    std::vector<std::unique_ptr<Browser>> browsers;

    // Asks for the port on each call, because every start on port 0 may get another one.
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(server->port()); }
    QString origin() const { return "http://" + host(); }

    // Delivers the server's "once the current event is done".
    void settle()
    {
        // Qt's waiting events are handled first, then work that is due on the fake clock.
        // Advancing by zero lets no time pass, so ticks, warnings and rations stay where they
        // were.
        QCoreApplication::processEvents();
        clock.advance(0);
    }

    Browser* open(const QString& origin, const QString& query)
    {
        browsers.push_back(std::make_unique<Browser>());
        Browser* browser = browsers.back().get();
        // Opening is asynchronous: the caller gets the browser before the handshake and must wait
        // for a state or for failed.
        QNetworkRequest request(QUrl("ws://" + host() + "/socket" + query));
        // An empty origin leaves the header out altogether, which is a different case from a wrong
        // origin.
        if (!origin.isEmpty())
            request.setRawHeader("Origin", origin.toLatin1());
        browser->socket.open(request);
        return browser;
    }
    Browser* openAdmitted()
    {
        Browser* browser = open(origin(), "?token=" + key);
        // The first state message shows that the server let the browser in. After a timeout the
        // result is null, so callers check it before use.
        if (!QTest::qWaitFor([&] { return !browser->lastState().isEmpty(); }, WAIT_MS))
            return nullptr;
        return browser;
    }

    // The status of a request made by hand, with the headers given; the server runs on this
    // thread, so the test waits without blocking it.
    int get(const QByteArray& target, const QList<QByteArray>& headers,
            const QByteArray& method = "GET", QByteArray* body = nullptr)
    {
        QTcpSocket tcp;
        QByteArray answer;
        QObject::connect(&tcp, &QTcpSocket::readyRead, &tcp, [&] { answer += tcp.readAll(); });
        // Connecting has only begun when this returns; QTcpSocket holds what is written below
        // until the connection stands.
        tcp.connectToHost(QHostAddress::LocalHost, server->port());
        QByteArray request = method + ' ' + target + " HTTP/1.1\r\n";
        for (const QByteArray& header : headers)
            request += header + "\r\n";
        request += "Connection: close\r\n\r\n";
        tcp.write(request);
        // The whole answer: its headers and as much body as they announce.
        const auto complete = [&] {
            // Until the blank line has arrived, the length of the body is unknown and the answer
            // cannot be complete.
            const qsizetype end = answer.indexOf("\r\n\r\n");
            if (end < 0)
                return false;
            // Header names may come in either case, so the search runs on a lower-cased copy; 15
            // is the length of "content-length:".
            const QByteArray headers = answer.left(end).toLower();
            const qsizetype at = headers.indexOf("content-length:");
            const qsizetype length =
                at < 0 ? 0 : headers.mid(at + 15).split('\r').first().trimmed().toLongLong();
            // The 4 bytes are the blank line's separator. An answer to HEAD may announce a length
            // but carries no body, so its headers alone complete it.
            return answer.size() - end - 4 >= (method == "HEAD" ? 0 : length);
        };
        (void)QTest::qWaitFor(complete, WAIT_MS);
        if (body)
            *body = answer.mid(answer.indexOf("\r\n\r\n") + 4);
        // "HTTP/1.1 404 Not Found" splits into pieces of which the second is 404. With no answer
        // at all there is one empty piece, and the result is -1.
        const QList<QByteArray> statusLine = answer.left(answer.indexOf("\r\n")).split(' ');
        return statusLine.size() > 1 ? statusLine.at(1).toInt() : -1;
    }

private slots:
    // Runs before the first test, so that the settings changed below go to the temporary folder
    // and not to the user's own.
    void initTestCase() { Preferences::setProfileFolder(folder.filePath("preferences")); }

    void init()
    {
        // The setting is global and outlives a test; the mute test switches it on, so each test
        // starts by switching it off.
        Preferences::setEnableMuteChannel(false);
        EncryptedLocalStoreOptions options;
        options.useSecretService = false;
        store = std::make_unique<EncryptedLocalStore>(folder.path(), "secure", options);
        connection = std::make_unique<FakeReceiverConnection>();
        connection->statusText = "Waiting for incoming connection...";
        socketService = std::make_unique<RemoteControlSocketService>(*connection, alerts);
        server = std::make_unique<WebControlServer>(clock, *store, WebControlServer::Options{});
        // The connection is set before the user is admitted and before the server starts, so the
        // admission below already reaches an attached server.
        server->setConnection(*connection, *socketService);
        connection->admitInSlot("57", "Ada Field");
        QString error;
        // Port 0 takes a free port, which keeps the tests clear of other programs on the machine.
        QVERIFY2(server->start("127.0.0.1:0", &error), qPrintable(error));
        QVERIFY(server->port() > 0);
        // Loopback is served over plain HTTP, and without a certificate there is no fingerprint to
        // show.
        QVERIFY(!server->secure());
        QVERIFY(server->fingerprint().isEmpty());
        // Takes everything after "token=". The tests read the key from the link because the server
        // obtains it itself.
        key = server->link().section("token=", 1);
        QCOMPARE(server->link(), origin() + "/?token=" + key);
    }
    void cleanup()
    {
        // The server is dropped before the service, connection and store that it was given by
        // reference. If this were left out, init() would replace the store while the old server
        // still used it.
        browsers.clear();
        server.reset();
        socketService.reset();
        connection.reset();
        store.reset();
    }

    void requestsNeedTheKeyAndTheirOwnOrigin_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("origin");
        QTest::addColumn<int>("status");
        // The table is built before init() runs, when neither port nor key is known. OWN, COOKIE
        // and KEY therefore mark places that the test fills in.
        const QString own = "OWN";
        QTest::newRow("page") << QByteArray("GET") << QByteArray("/?token=KEY") << own << "" << 200;
        // The target carries no key here, so only the cookie can admit the request.
        QTest::newRow("script with the cookie")
            << QByteArray("GET") << QByteArray("/control.js") << own << "COOKIE" << 200;
        QTest::newRow("head") << QByteArray("HEAD") << QByteArray("/?token=KEY") << own << ""
                              << 200;
        // The key is right, so the status tells about the path alone.
        QTest::newRow("no such file")
            << QByteArray("GET") << QByteArray("/etc/passwd?token=KEY") << own << "" << 404;
        // The request is written by hand to a socket, so the two dots reach the server as they
        // stand; a URL class might resolve them first.
        QTest::newRow("climbing out")
            << QByteArray("GET") << QByteArray("/../control.js?token=KEY") << own << "" << 404;
        QTest::newRow("post") << QByteArray("POST") << QByteArray("/?token=KEY") << own << ""
                              << 405;
        QTest::newRow("no key") << QByteArray("GET") << QByteArray("/") << own << "" << 401;
        QTest::newRow("no key for the script")
            << QByteArray("GET") << QByteArray("/control.js") << own << "" << 401;
        QTest::newRow("wrong key")
            << QByteArray("GET") << QByteArray("/?token=nope") << own << "" << 401;
        QTest::newRow("foreign origin") << QByteArray("GET") << QByteArray("/?token=KEY") << own
                                        << "http://evil.example" << 403;
        QTest::newRow("host name")
            << QByteArray("GET") << QByteArray("/?token=KEY") << "evil.example"
            << "" << 403;
    }
    void requestsNeedTheKeyAndTheirOwnOrigin()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(QString, host);
        QFETCH(QString, origin);
        QFETCH(int, status);
        // Rows without the capital word KEY, such as the one with "nope", pass through unchanged.
        target.replace("KEY", key.toLatin1());
        // The fetched column hides the method of the same name, hence this->host().
        QList<QByteArray> headers{"Host: " + (host == "OWN" ? this->host() : host).toLatin1()};
        if (origin == "COOKIE") {
            // The key stands behind an unrelated cookie, so the server has to find its own by
            // name. That name is made from the port.
            headers << "Cookie: other=1; " +
                           WebControlAccess::cookieName(server->port()).toLatin1() + '=' +
                           key.toLatin1();
        } else if (!origin.isEmpty()) {
            headers << "Origin: " + origin.toLatin1();
        }
        QByteArray body;
        QCOMPARE(get(target, headers, method, &body), status);
        // A refusal shows a page with its reason, and that page must not give away the key.
        if (status == 401 || status == 403)
            QVERIFY2(body.contains("id=\"reason\"") && !body.contains(key.toLatin1()), body);
        // HEAD is left out because its body is empty by definition.
        if (status == 200 && method == "GET")
            QVERIFY(!body.isEmpty());
    }

    void theSocketNeedsTheKeyAndThePagesOrigin_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("admitted");
        QTest::newRow("the page's") << "OWN"
                                    << "?token=KEY" << true;
        QTest::newRow("no key") << "OWN"
                                << "" << false;
        QTest::newRow("wrong key") << "OWN"
                                   << "?token=x" << false;
        QTest::newRow("another site") << "http://evil.example"
                                      << "?token=KEY" << false;
        QTest::newRow("another port") << "http://127.0.0.1:1"
                                      << "?token=KEY" << false;
        QTest::newRow("no origin") << ""
                                   << "?token=KEY" << false;
    }
    void theSocketNeedsTheKeyAndThePagesOrigin()
    {
        QFETCH(QString, origin);
        QFETCH(QString, query);
        QFETCH(bool, admitted);
        // The placeholders are replaced only now, after init() has started the server. The request
        // goes out even when it is bound to be refused.
        Browser* browser =
            open(origin == "OWN" ? this->origin() : origin, query.replace("KEY", key));
        if (admitted) {
            QTRY_VERIFY_WITH_TIMEOUT(!browser->lastState().isEmpty(), WAIT_MS);
            // The connection has a second slot without a user, which the page shows as a row
            // called Empty.
            QCOMPARE(browser->names(), QStringList({"Ada Field", "Empty"}));
            QCOMPARE(server->browserCount(), 1);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(browser->failed, WAIT_MS);
            // A refused browser must not have been told anything, not even a state sent just
            // before the close.
            QVERIFY(browser->messages.isEmpty());
            QCOMPARE(server->browserCount(), 0);
        }
    }

    void browsersStayInStep()
    {
        Browser* first = openAdmitted();
        Browser* second = openAdmitted();
        QVERIFY(first && second);
        // The new user takes the free slot, so "Empty" gives way to the new name and the number of
        // rows stays two.
        const auto slot = connection->admitInSlot("58", "Ben Field");
        settle();
        for (Browser* b : {first, second})
            QTRY_COMPARE_WITH_TIMEOUT(b->names(), QStringList({"Ada Field", "Ben Field"}), WAIT_MS);

        // A slot's own change (on air here) goes out too, with the tally and the status line.
        slot->setBlnActive(true);
        // Assigning the text tells nobody; it is the event on the next line that makes the server
        // look at it.
        connection->statusText = "Connected & Streaming!";
        connection->dispatchEvent(Event(ConnectionEvent::STATUS_CHANGE));
        settle();
        for (Browser* b : {first, second}) {
            // Row 1 is the second slot, the one just set active.
            QTRY_VERIFY_WITH_TIMEOUT(
                b->lastState().value("rows").toArray().at(1).toObject().value("onAir").toBool(),
                WAIT_MS);
            // The status line joins the connection's text with that of the remote control service,
            // which is not enabled here.
            QCOMPARE(b->lastState().value("status").toString(),
                     "Connected & Streaming!  |  Remote control socket disabled");
        }
        // An unchanged state is not sent again.
        const qsizetype states = first->ofType("state").size();
        connection->dispatchEvent(Event(ConnectionEvent::CHANGE));
        settle();
        // Waiting for a message that must not come proves little. Once a browser opened later has
        // been served, an extra state for the first one would have had time to arrive. The other
        // tests use their marker browsers in the same way.
        Browser* marker = openAdmitted();
        QVERIFY(marker);
        QCOMPARE(first->ofType("state").size(), states);
    }

    void metersGoOutAtMostTwentyTimesASecond()
    {
        Browser* browser = openAdmitted();
        QVERIFY(browser);
        const qsizetype before = browser->ofType("meters").size();
        for (int i = 0; i < 40; ++i) {
            // The level runs from 10 to 16 and starts over; the last round, with i = 39, leaves it
            // at 10 + 4 = 14.
            connection->level = 10 + (i % 7); // a new level every millisecond
            clock.advance(1);
        }
        // 40 ms with a tick every 50 ms: at most one more meters message.
        Browser* marker = openAdmitted();
        QVERIFY(marker);
        QVERIFY(browser->ofType("meters").size() - before <= 1);
        // A full tick must now pass. The last level has to go out then, so holding messages back
        // may skip values but not the final one.
        clock.advance(WebControlServer::TICK_MS);
        QTRY_VERIFY_WITH_TIMEOUT(browser->ofType("meters").size() > before, WAIT_MS);
        QCOMPARE(browser->ofType("meters").last().value("incoming").toDouble(), connection->level);
    }

    void theLostAudioWarningShowsAsOnTheHomeScreen()
    {
        Browser* browser = openAdmitted();
        QVERIFY(browser);
        const auto slot = connection->channelSlots.first();
        // The warning needs a line on air; the delay is set to zero so that it plays no part in
        // the times below.
        slot->setBlnActive(true);
        slot->setNumDelay(0);
        connection->level = 0;
        // Reads the newest state on each call, so the same check serves before and after a change.
        const auto warning = [&] { return browser->lastState().value("lostAudio").toBool(); };
        // Together with the 200 ms further down this makes 5100 ms, so the warning has to begin
        // between 4.9 and 5.1 seconds of silence. Opening the marker takes real time, which the
        // fake clock does not count.
        clock.advance(4900);
        Browser* marker = openAdmitted();
        QVERIFY(marker);
        QVERIFY(!warning());
        clock.advance(200);
        QTRY_VERIFY_WITH_TIMEOUT(warning(), WAIT_MS);
        // Audio back: the warning goes.
        connection->level = 30;
        // One tick with a level is enough to end the warning; it does not need another five
        // seconds.
        clock.advance(WebControlServer::TICK_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!warning(), WAIT_MS);
        // A muted line is not watched.
        slot->setBlnMute(true);
        connection->level = 0;
        // Well past the point where the silent line raised the warning above, so only the mute can
        // be holding it back.
        clock.advance(6000);
        Browser* later = openAdmitted();
        QVERIFY(later);
        QVERIFY(!warning());
    }

    void requestsMakeTheRowsCalls_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QString>("call");
        QTest::newRow("on air") << QByteArray(R"({"action":"on-air","id":"57"})")
                                << "activateIncomingStream:57";
        // Cue works on the outgoing stream and on air on the incoming one; the rows would catch
        // the two being swapped.
        QTest::newRow("cue on") << QByteArray(R"({"action":"cue-on","id":"57"})")
                                << "activateOutgoingStream:57";
        QTest::newRow("cue off") << QByteArray(R"({"action":"cue-off","id":"57"})")
                                 << "deactivateOutgoingStream:57";
        QTest::newRow("remove") << QByteArray(R"({"action":"remove","id":"57"})")
                                << "disconnectUser:57";
    }
    void requestsMakeTheRowsCalls()
    {
        QFETCH(QByteArray, request);
        QFETCH(QString, call);
        Browser* browser = openAdmitted();
        QVERIFY(browser);
        browser->send(request);
        // Comparing the whole list also shows that the request made no second call.
        QTRY_COMPARE_WITH_TIMEOUT(connection->calls, QStringList({call}), WAIT_MS);
        QVERIFY(browser->ofType("error").isEmpty());
    }

    void muteGoesThroughWhileTheSettingShowsIt()
    {
        Browser* browser = openAdmitted();
        QVERIFY(browser);
        QVERIFY(!browser->lastState().value("muteShown").toBool());
        // No connection event comes with this change, so the server has to notice the setting
        // itself and send a new state.
        Preferences::setEnableMuteChannel(true);
        settle();
        QTRY_VERIFY_WITH_TIMEOUT(browser->lastState().value("muteShown").toBool(), WAIT_MS);
        // Both requests are sent without waiting in between, and the calls must keep their order.
        browser->send(R"({"action":"mute","id":"57"})");
        browser->send(R"({"action":"unmute","id":"57"})");
        QTRY_COMPARE_WITH_TIMEOUT(connection->calls, QStringList({"muteUser:57", "unmuteUser:57"}),
                                  WAIT_MS);
        QVERIFY(browser->ofType("error").isEmpty());
    }

    void badInputIsAnsweredAndChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QString>("error");
        QTest::newRow("not JSON") << QByteArray("{action") << "not JSON";
        QTest::newRow("unknown action")
            << QByteArray(R"({"action":"reset","id":"57"})") << "unknown action";
        // The message is well formed, so it passes decoding and fails only when the user is looked
        // up.
        QTest::newRow("nobody's id")
            << QByteArray(R"({"action":"remove","id":"99"})") << "no connected user has the id 99";
        QTest::newRow("an id as a number")
            << QByteArray(R"({"action":"remove","id":57})") << "no user id";
        // The mute buttons show only while the setting is on (it is off by default).
        QTest::newRow("mute while hidden")
            << QByteArray(R"({"action":"mute","id":"57"})") << "muting is switched off";
        // The empty request tells the test to send a binary message instead.
        QTest::newRow("binary") << QByteArray() << "binary messages";
    }
    void badInputIsAnsweredAndChangesNothing()
    {
        QFETCH(QByteArray, request);
        QFETCH(QString, error);
        Browser* browser = openAdmitted();
        QVERIFY(browser);
        // The bytes would be a valid request as text, so the kind of message is the only thing
        // wrong with it.
        if (request.isEmpty())
            browser->socket.sendBinaryMessage(R"({"action":"remove","id":"57"})");
        else
            browser->send(request);
        QTRY_COMPARE_WITH_TIMEOUT(browser->ofType("error").size(), 1, WAIT_MS);
        QVERIFY2(browser->ofType("error").first().value("text").toString().startsWith(error),
                 qPrintable(browser->ofType("error").first().value("text").toString()));
        // None of the bad requests may reach the connection, not even the binary one, whose id
        // belongs to a connected user.
        QVERIFY(connection->calls.isEmpty());
        // A mistake is answered, not punished: the browser stays connected.
        QVERIFY(browser->socket.state() == QAbstractSocket::ConnectedState);
    }

    void floodsAreRationed()
    {
        Browser* browser = openAdmitted();
        QVERIFY(browser);
        // Ten more than may pass at once. The fake clock stands still while they are sent, so
        // nothing is added to the ration however slow the machine is.
        const int sent = int(WebControlClient::BURST) + 10;
        for (int i = 0; i < sent; ++i)
            browser->send(R"({"action":"cue-on","id":"57"})");
        // One notice tells the browser; the messages over the ration do nothing.
        QTRY_COMPARE_WITH_TIMEOUT(browser->ofType("error").size(), 1, WAIT_MS);
        QVERIFY(browser->ofType("error").first().value("text").toString().startsWith("too many"));
        Browser* marker = openAdmitted();
        QVERIFY(marker);
        // Exactly the first BURST requests got through. The marker was admitted after them, so a
        // late call or a second notice would show by now.
        QCOMPARE(connection->calls.size(), int(WebControlClient::BURST));
        QCOMPARE(browser->ofType("error").size(), 1);
        // A second later the ration has grown again.
        clock.advance(1000);
        // The second that passed grants PER_SECOND requests, and the rest of these 15 are refused.
        // The total below can only be reached while PER_SECOND is at most 15.
        for (int i = 0; i < 15; ++i)
            browser->send(R"({"action":"cue-off","id":"57"})");
        QTRY_COMPARE_WITH_TIMEOUT(connection->calls.size(),
                                  int(WebControlClient::BURST + WebControlClient::PER_SECOND),
                                  WAIT_MS);
    }

    void aBrowserThatDoesNotReadIsDropped()
    {
        // Big rows make big states; the browser below never reads them.
        const QString longName(4000, QChar(u'x'));
        // 50 rows with names of 4000 characters make each state about 200,000 bytes long.
        for (int i = 0; i < 50; ++i)
            connection->admitInSlot(QString::number(100 + i), longName);
        QTcpSocket unread;
        unread.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
        // Left alone, QTcpSocket would go on reading into memory by itself. With this limit, and
        // no read() in the test, it stops taking data and the server's output piles up.
        unread.setReadBufferSize(4096);
        unread.connectToHost(QHostAddress::LocalHost, server->port());
        // The handshake is written by hand because a QWebSocket would read what arrives. Key,
        // origin and headers are valid, so the server counts this socket as a browser.
        unread.write("GET /socket?token=" + key.toLatin1() + " HTTP/1.1\r\nHost: " +
                     host().toLatin1() + "\r\nOrigin: " + origin().toLatin1() +
                     "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                     "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                     "Sec-WebSocket-Version: 13\r\n\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(server->browserCount(), 1, WAIT_MS);
        // Two browsers are now connected; the loop below ends as soon as one of them is dropped.
        Browser* reader = openAdmitted();
        QVERIFY(reader);
        // Each change sends some 200 kB to every browser.
        for (int i = 0; i < 200 && server->browserCount() == 2; ++i) {
            // The value flips on each round because an unchanged state would not be sent. At most
            // 200 rounds of some 200 kB, about 40 MB, are offered to the unread socket.
            connection->channelSlots.first()->setBlnTxActive(i % 2 == 0);
            settle();
            // Gives the event loop time to serve the reading browser, so that only the other one
            // falls behind.
            QTest::qWait(1);
        }
        // The count does not tell which browser is left; the checks on the reader below do.
        QTRY_COMPARE_WITH_TIMEOUT(server->browserCount(), 1, WAIT_MS);
        // The reading browser goes on.
        const qsizetype states = reader->ofType("state").size();
        // Flips whatever value the loop stopped at, so this is certain to be a change and to send
        // a state.
        connection->channelSlots.first()->setBlnTxActive(
            !connection->channelSlots.first()->blnTxActive());
        settle();
        QTRY_VERIFY_WITH_TIMEOUT(reader->ofType("state").size() > states, WAIT_MS);
        QCOMPARE(reader->socket.state(), QAbstractSocket::ConnectedState);
    }

    void aNewKeyShutsEveryBrowserOut()
    {
        Browser* browser = openAdmitted();
        QVERIFY(browser);
        server->renewKey();
        QTRY_COMPARE_WITH_TIMEOUT(browser->socket.state(), QAbstractSocket::UnconnectedState,
                                  WAIT_MS);
        // The close code is 1008, policy violation, which sets this apart from an ordinary
        // goodbye.
        QCOMPARE(browser->socket.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
        QVERIFY(!server->link().contains(key));
        // The server still runs and answers, but the old key, which the test kept, no longer opens
        // the page.
        QCOMPARE(get("/?token=" + key.toLatin1(), {"Host: " + host().toLatin1()}), 401);
    }

    void stoppingClosesEverything()
    {
        Browser* browser = openAdmitted();
        QVERIFY(browser);
        // Read before stopping, since the connection attempt below needs the port that was in use.
        const quint16 port = server->port();
        server->stop();
        QVERIFY(!server->isRunning());
        QVERIFY(server->link().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(browser->socket.state(), QAbstractSocket::UnconnectedState,
                                  WAIT_MS);
        QTcpSocket tcp;
        tcp.connectToHost(QHostAddress::LocalHost, port);
        QTRY_COMPARE_WITH_TIMEOUT(tcp.state(), QAbstractSocket::UnconnectedState, WAIT_MS);
        // The refusal shows that the listening socket itself is gone, not just the browsers'
        // connections.
        QCOMPARE(tcp.error(), QAbstractSocket::ConnectionRefusedError);
        // The same key serves again after a restart.
        QString error;
        // The port may be a new one, so only the end of the link is compared.
        QVERIFY(server->start("127.0.0.1:0", &error));
        QVERIFY(server->link().endsWith("token=" + key));
    }

    void badAddressesAreRefused_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("no port") << "127.0.0.1";
        QTest::newRow("host name") << "localhost:0";
        // Ports end at 65535. Forced into 16 bits, 70000 would turn into 4464, so the range must
        // be checked before converting.
        QTest::newRow("port too big") << "127.0.0.1:70000";
        // The address belongs to a block reserved for documentation, so it has the right form but
        // no machine should own it.
        QTest::newRow("not this machine's") << "192.0.2.1:0";
        // Without brackets the last colon is ambiguous: this could be ::1 with port 0 or the whole
        // address ::1:0.
        QTest::newRow("v6 without brackets") << "::1:0";
    }
    void badAddressesAreRefused()
    {
        QFETCH(QString, address);
        QString error;
        // init() has already started the server, so the last check below also shows that a refused
        // address leaves it stopped and not running on the old one.
        QVERIFY(!server->start(address, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!server->isRunning());
    }

    void otherAddressesAreServedOverHttps()
    {
        QHostAddress outside;
        for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
            // With several fitting addresses the last one listed is used; which one it is makes no
            // difference to the test.
            if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
                outside = a;
        }
        if (outside.isNull())
            QSKIP("this machine has no address but loopback");
        QString error;
        // The server is running on loopback at this point; start() moves it to the new address
        // without a stop() first.
        QVERIFY2(server->start(outside.toString() + ":0", &error), qPrintable(error));
        QVERIFY(server->secure());
        QVERIFY(server->link().startsWith("https://" + outside.toString() + ":"));
        const QString fingerprint = server->fingerprint();
        // SHA-256 has 32 bytes, each written as two digits, with 31 colons between them: 64 + 31 =
        // 95.
        QCOMPARE(fingerprint.size(), 32 * 3 - 1);

        QSslSocket tls;
        tls.setPeerVerifyMode(QSslSocket::VerifyNone); // checked by its fingerprint below
        tls.connectToHostEncrypted(outside.toString(), server->port());
        QTRY_VERIFY2_WITH_TIMEOUT(tls.isEncrypted(), qPrintable(tls.errorString()), WAIT_MS);
        // The certificate met on the connection must be the one whose fingerprint the server
        // shows. toHex gives small letters, so the text is put in capitals first.
        QCOMPARE(
            QString::fromLatin1(tls.peerCertificate().digest(QCryptographicHash::Sha256).toHex(':'))
                .toUpper(),
            fingerprint);
        // The certificate has to list the address as an IP entry, because clients match an address
        // against these entries.
        QVERIFY(tls.peerCertificate()
                    .subjectAlternativeNames()
                    .values(QSsl::IpAddressEntry)
                    .contains(outside.toString()));
        // The Host header includes the port, as a browser would send it for a port other than the
        // default.
        tls.write("GET /?token=" + key.toLatin1() +
                  " HTTP/1.1\r\nHost: " + outside.toString().toLatin1() + ':' +
                  QByteArray::number(server->port()) + "\r\nConnection: close\r\n\r\n");
        QByteArray answer;
        // Connecting after the write loses nothing, since no event is handled between the two.
        QObject::connect(&tls, &QSslSocket::readyRead, &tls, [&] { answer += tls.readAll(); });
        QTRY_VERIFY_WITH_TIMEOUT(answer.contains("</html>"), WAIT_MS);
        QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.left(200));
        // Over HTTPS the cookie is marked Secure, which keeps browsers from sending it over plain
        // HTTP.
        QVERIFY(answer.contains("; Secure"));

        // The profile keeps the certificate: the next start shows the same fingerprint.
        server->stop();
        QVERIFY(server->start(outside.toString() + ":0", &error));
        QCOMPARE(server->fingerprint(), fingerprint);
    }
};

QTEST_GUILESS_MAIN(TestWebControlServer)
#include "tst_webcontrolserver.moc"
