/*
 * Tests the web API client against a sandbox server on this machine: requests travel over real
 * sockets, while time-outs, pauses and token renewals follow a fake clock. Results come back as
 * events, so a test opens an EventLog, sends, waits in the event loop and matches events to
 * requests by handle. The server's record shows what was really sent, and its answers can be
 * scripted, held back or refused. The client is a singleton, configured before each test and
 * released after it, while the server is shared by them all.
 */
#include "shared/events/APIClientEvent.h"
#include "shared/net/APIClient.h"
#include "tests/support/FakeClock.h"
#include "tests/support/sandbox/SandboxWebApiFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

// A copy of one event's fields, kept because the event itself is only lent to the listener during
// the call.
struct Heard
{
    QString type;
    APIRequestHandle request;
    QJsonValue objData;
    // -1 with a completed sign-in, 0 when no whole answer came, otherwise the status the server
    // sent with a failure.
    int httpStatus;
};

// Every event of every type the client raises, in order, while the log lives.
class EventLog
{
public:
    explicit EventLog(APIClient& client) : _client(&client)
    {
        // The listeners capture this log's address, so it has to stay where it is and remove them
        // before it goes.
        for (const QString& type : {APIClientEvent::LOGIN_COMPLETED, APIClientEvent::FIND_COMPLETED,
                                    APIClientEvent::CREATE_COMPLETED,
                                    APIClientEvent::UPDATE_COMPLETED, APIClientEvent::FAILED}) {
            _handles.append({type, client.addEventListener(type, [this](const Event& event) {
                                 const auto& e = *event.as<APIClientEvent>();
                                 heard.append({e.type(), e.request(), e.objData(), e.httpStatus()});
                             })});
        }
    }
    ~EventLog()
    {
        // The client may have gone before the log, for instance through logout(); the guarded
        // pointer is then null and there is nothing to remove.
        if (_client)
            for (const auto& [type, handle] : _handles)
                _client->removeEventListener(type, handle);
    }
    QList<Heard> heard;

private:
    QPointer<APIClient> _client;
    QList<QPair<QString, ListenerHandle>> _handles;
};

// Text that is not a JSON object gives an empty object, so a comparison with a filled one fails
// instead of crashing.
QJsonObject json(const QString& text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// A web API that takes every request and answers it a byte at a time, never done: a status
// line and headers, then one byte of a long body at each drip.
class TricklingPeer : public QObject
{
public:
    TricklingPeer()
    {
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket* socket = _server.nextPendingConnection()) {
                socket->setParent(this);
                _sockets << socket;
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    // Nothing is sent until the blank line that ends the request's headers has
                    // been seen.
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    // Promises 100000 bytes. At one byte every 10 ms that would take about 1000 s,
                    // so the body never completes within a test.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                  "Content-Length: 100000\r\n\r\n");
                    socket->setProperty("answering", true);
                });
            }
        });
        connect(&_drip, &QTimer::timeout, this, [this] {
            for (QTcpSocket* socket : std::as_const(_sockets)) {
                // Skips connections whose request has not been answered with headers yet; a stray
                // byte before the status line would spoil the answer.
                if (socket->property("answering").toBool()) {
                    socket->write(" ");
                    ++drips;
                }
            }
        });
        // A real timer: bytes keep flowing while the fake clock stands still.
        _drip.start(10);
    }
    bool listen() { return _server.listen(QHostAddress::LocalHost); }
    // The system picks the port, so this is of use only after listen() has succeeded.
    QUrl url() const { return QUrl(u"http://127.0.0.1:%1"_s.arg(_server.serverPort())); }
    int drips = 0;

private:
    QTcpServer _server;
    QTimer _drip;
    QList<QTcpSocket*> _sockets;
};

} // namespace

class TestAPIClient : public QObject
{
    Q_OBJECT

    SandboxWebApiFixture _sandbox;
    // The client is configured with a reference to this clock, so cleanup() releases the client
    // before init() replaces the clock.
    std::unique_ptr<FakeClock> _clock;

    // Looks the instance up on each call, because logout() puts a new one in its place and a kept
    // reference would go on meaning the old one.
    APIClient& client() { return APIClient::getInstance(); }

    // The last request the sandbox received, once it has arrived.
    const WebApiRequest& lastRequest() { return _sandbox.api().requests().constLast(); }

    // Signs in and waits for the answer. Gives the token, or an empty string if no event came in
    // time, or if the first event was a failure or belonged to another request. Its log is its
    // own, so a log opened by the caller afterwards starts empty.
    QString signIn()
    {
        EventLog log(client());
        const auto handle = client().login(SandboxWebApiFixture::PRIMARY_USERNAME,
                                           SandboxWebApiFixture::PRIMARY_PASSWORD);
        if (!QTest::qWaitFor([&] { return !log.heard.isEmpty(); }))
            return {};
        if (log.heard[0].request != handle || log.heard[0].type != APIClientEvent::LOGIN_COMPLETED)
            return {};
        return log.heard[0].objData[u"Token"_s].toString();
    }

private slots:
    void initTestCase() { QVERIFY2(_sandbox.start(), qPrintable(_sandbox.api().errorString())); }

    void init()
    {
        _clock = std::make_unique<FakeClock>();
        // Gives every test a client without a token; the record is cleared too, so that request
        // counts start at zero.
        APIClient::configure(*_clock, _sandbox.clientSettings());
        _sandbox.api().clearRequests();
    }

    void cleanup()
    {
        // The client goes first, so answers let go afterwards find no listener of a finished test.
        // The remaining calls reset the shared server, which a test that failed halfway may have
        // left holding answers or refusing tokens.
        APIClient::releaseInstance();
        _sandbox.api().releaseHeldAnswers();
        _sandbox.api().holdNextAnswers(0);
        _sandbox.api().setRefuseTokens(false);
    }

    void constructingDirectlyIsAnError()
    {
        try {
            // The constructor is reachable but throws; instances come from getInstance(). The
            // message is compared with the client's own constant.
            APIClient second(*_clock, {});
            QFAIL("a second instance was made");
        } catch (const std::logic_error& error) {
            QCOMPARE(QString::fromUtf8(error.what()), APIClient::SINGLETON_ERROR);
        }
    }

    void signInAnswerGivesTokenAndUserAndLaterRequestsCarryIt()
    {
        EventLog log(client());
        const auto handle = client().login(SandboxWebApiFixture::PRIMARY_USERNAME,
                                           SandboxWebApiFixture::PRIMARY_PASSWORD);
        QTRY_COMPARE(log.heard.size(), 1);
        QCOMPARE(log.heard[0].type, APIClientEvent::LOGIN_COMPLETED);
        QCOMPARE(log.heard[0].request, handle);
        // A completed request reports -1 here, not 200: the status is filled in for failures.
        QCOMPARE(log.heard[0].httpStatus, -1);
        const QString token = log.heard[0].objData[u"Token"_s].toString();
        QVERIFY(!token.isEmpty());
        QCOMPARE(log.heard[0].objData[u"User"_s][u"Role"_s].toString(), u"Receiver"_s);
        QCOMPARE(lastRequest().method, u"POST"_s);
        QCOMPARE(lastRequest().path, u"/auth/signin"_s);
        QCOMPARE(lastRequest().field(u"Identifier"_s), SandboxWebApiFixture::PRIMARY_USERNAME);
        // The sign-in itself goes out without a token; the lookup further down is the first
        // request to carry one.
        QVERIFY(lastRequest().authorization.isEmpty());
        QVERIFY(client().hasToken());

        const auto find = client().findOne(u"region"_s, SandboxWebApiFixture::REGION_ID);
        // The log keeps growing, so the second answer is awaited as size 2 and read at index 1.
        QTRY_COMPARE(log.heard.size(), 2);
        QCOMPARE(log.heard[1].type, APIClientEvent::FIND_COMPLETED);
        QCOMPARE(log.heard[1].request, find);
        QCOMPARE(log.heard[1].objData[u"HostName"_s].toString(), u"127.0.0.1"_s);
        QCOMPARE(lastRequest().authorization, u"Bearer "_s + token);
    }

    // A token the service no longer knows: signed in again once with the last sign-in's
    // credentials, and the request sent again under its own handle.
    void refusedTokenSignsInAgainOnce_data()
    {
        QTest::addColumn<QList<int>>("scripted"); // statuses of the next answers
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("heard");
        // Only the first answer is scripted. The sign-in and the repeated lookup get the server's
        // normal answers and succeed.
        QTest::newRow("signed in again")
            << QList<int>{401} << QStringList{u"/region/"_s, u"/auth/signin"_s, u"/region/"_s}
            << APIClientEvent::FIND_COMPLETED;
        // The second 401 meets the sign-in, so the lookup is not sent again and fails with its own
        // 401.
        QTest::newRow("sign-in refused")
            << QList<int>{401, 401} << QStringList{u"/region/"_s, u"/auth/signin"_s}
            << APIClientEvent::FAILED;
        // The sign-in works and brings token t2, but the repeated lookup is refused as well. That
        // second refusal is final; otherwise the two would alternate without end.
        QTest::newRow("refused again")
            << QList<int>{401, 200, 401}
            << QStringList{u"/region/"_s, u"/auth/signin"_s, u"/region/"_s}
            << APIClientEvent::FAILED;
    }

    void refusedTokenSignsInAgainOnce()
    {
        QFETCH(QList<int>, scripted);
        QFETCH(QStringList, paths);
        QFETCH(QString, heard);
        QVERIFY(!signIn().isEmpty());
        // Removes the first sign-in from the record, so that the paths below hold only what the
        // lookup set off.
        _sandbox.api().clearRequests();
        for (const int status : scripted) {
            // A scripted 200 is the answer to the sign-in, so it needs a token in the usual place;
            // a refusal needs no content.
            _sandbox.api().scriptNextAnswer(
                status, status == 200 ? "{\"Data\":{\"Token\":\"t2\"}}"_ba : "{}"_ba);
        }
        EventLog log(client());
        const auto find = client().findOne(u"region"_s, SandboxWebApiFixture::REGION_ID);
        // One event in total: the sign-in made on the way raises no LOGIN_COMPLETED, and the
        // caller sees just the outcome of the lookup.
        QTRY_COMPARE(log.heard.size(), 1);
        QCOMPARE(log.heard[0].request, find);
        QCOMPARE(log.heard[0].type, heard);
        if (heard == APIClientEvent::FAILED)
            QCOMPARE(log.heard[0].httpStatus, 401);
        QStringList sent;
        // The region's path ends in its id, so it is shortened to a fixed text that the table can
        // name.
        for (const WebApiRequest& request : _sandbox.api().requests())
            sent << (request.segments.size() > 1 && request.segments[0] == u"region"_s
                         ? u"/region/"_s
                         : request.path);
        QCOMPARE(sent, paths);
        // The request at index 1 is the sign-in in all three rows. It shows that the client kept
        // the name from the earlier login() call.
        QCOMPARE(_sandbox.api().requests()[1].field(u"Identifier"_s),
                 SandboxWebApiFixture::PRIMARY_USERNAME);
        // Nothing follows the last answer: a further try would reach the server within a
        // round trip on loopback, so half a second of watching shows one.
        QVERIFY(!QTest::qWaitFor(
            [&] { return log.heard.size() > 1 || _sandbox.api().requests().size() > paths.size(); },
            500));
    }

    // A token refused for ever (the service lost its tokens, the account may no longer read):
    // signing in again pauses 30 s, then 60 s, and says why at the default level; the
    // requests in between fail at once. The first answer ends the pause.
    void aTokenRefusedForEverPausesSigningInAgain()
    {
        QVERIFY(!signIn().isEmpty());
        // Signing in still works, but the token it brings is refused as well, so renewing it can
        // never help.
        _sandbox.api().setRefuseTokens(true);
        _sandbox.api().clearRequests();
        const auto signIns = [this] {
            int count = 0;
            for (const WebApiRequest& request : _sandbox.api().requests())
                count += request.path == u"/auth/signin"_s;
            return count;
        };
        // Expects one warning naming this pause. Qt Test also fails a test whose expected message
        // never comes, so each call doubles as a check that the pause was announced.
        const auto pause = [](int seconds) {
            QTest::ignoreMessage(
                QtWarningMsg,
                QRegularExpression(
                    u"refuses GET /user \\(401\\) after signing in again: the new "
                    u"token is refused too; not signing in again for %1 s"_s.arg(seconds)));
        };
        EventLog log(client());
        const auto findFails = [&] {
            // Counts from the present size, so that it waits for this lookup's event and not for
            // an earlier one.
            const qsizetype before = log.heard.size();
            const auto find = client().findOne(u"user"_s, SandboxWebApiFixture::REPORTER_ID);
            if (!QTest::qWaitFor([&] { return log.heard.size() > before; }))
                return false;
            const Heard& heard = log.heard.constLast();
            return heard.request == find && heard.type == APIClientEvent::FAILED &&
                   heard.httpStatus == 401;
        };
        // A waiting reporter's lookup every 2 s for 46 s.
        pause(30);
        pause(60);
        // Lookups at 0, 2, up to 46 s make 24 failures. The sign-in at 0 s starts a pause of 30 s,
        // and the one at 30 s a pause of 60 s, which lasts until 90 s and so covers the rest.
        for (int second = 0; second <= 46; second += 2) {
            QVERIFY2(findFails(), qPrintable(u"at %1 s"_s.arg(second)));
            _clock->advance(2000);
        }
        QCOMPARE(signIns(), 2); // at 0 s and 30 s

        // Ends the refusals so that one lookup succeeds, with the token already held. At 48 s the
        // longer pause would still be running, so the sign-in after this shows that the success
        // ended it.
        _sandbox.api().setRefuseTokens(false);
        client().findOne(u"user"_s, SandboxWebApiFixture::REPORTER_ID);
        QTRY_COMPARE(log.heard.constLast().type, APIClientEvent::FIND_COMPLETED);
        _sandbox.api().setRefuseTokens(true);
        // The pause starts again at 30 s; without the reset it would have gone on growing.
        pause(30);
        QVERIFY(findFails());
        QCOMPARE(signIns(), 3);
    }

    void logoutDropsTokenAndListeners()
    {
        QVERIFY(!signIn().isEmpty());
        APIClient* before = &client();
        int heardBefore = 0;
        // Listens for both ways the later lookup could end, so that the final count of 0 covers
        // either.
        before->addEventListener(APIClientEvent::FAILED, [&](const Event&) { ++heardBefore; });
        before->addEventListener(APIClientEvent::FIND_COMPLETED,
                                 [&](const Event&) { ++heardBefore; });
        client().logout();
        // Signing out swaps the instance, and that is how the token and the listeners go together.
        QVERIFY(&client() != before);
        QVERIFY(!client().hasToken());
        QCOMPARE(client().pool().size(), 0);

        EventLog log(client());
        const auto handle = client().findOne(u"user"_s, SandboxWebApiFixture::PRIMARY_ID);
        QTRY_COMPARE(log.heard.size(), 1);
        // Without a token no authorization header is sent, and the server's 401 is passed on as a
        // failure at once: the credentials of the earlier sign-in are gone too.
        QVERIFY(lastRequest().authorization.isEmpty());
        QCOMPARE(log.heard[0].type, APIClientEvent::FAILED);
        QCOMPARE(log.heard[0].request, handle);
        QCOMPARE(log.heard[0].httpStatus, 401);
        QCOMPARE(heardBefore, 0);
    }

    void logoutLetsRequestsUnderWayEndQuietly()
    {
        QVERIFY(!signIn().isEmpty());
        int heard = 0;
        client().addEventListener(APIClientEvent::UPDATE_COMPLETED, [&](const Event&) { ++heard; });
        // Holding the answer keeps the request open across the logout.
        _sandbox.api().holdNextAnswers(1);
        client().create(u"sessionlog"_s,
                        {{u"User"_s, SandboxWebApiFixture::REPORTER_ID},
                         {u"Client"_s, SandboxWebApiFixture::CLIENT_ID},
                         {u"Events"_s, QJsonArray{QJsonObject{{u"Status"_s, u"Live"_s}}}}});
        QTRY_COMPARE(_sandbox.api().heldAnswerCount(), 1);
        // A guarded pointer turns null when its object is destroyed, so it can show how long the
        // signed-out client lives.
        QPointer<APIClient> old = &client();
        client().logout();
        QVERIFY(old); // still waiting for its answer
        _sandbox.api().releaseHeldAnswers();
        // The old client lasts until its answer has come and is then destroyed; ending it at
        // logout would cut the request off.
        QTRY_VERIFY(!old);
        QCOMPARE(heard, 0);
    }

    void findWhereSendsOneWhereField()
    {
        QVERIFY(!signIn().isEmpty());
        EventLog log(client());
        const QJsonObject where{{u"LegacyId"_s, SandboxWebApiFixture::REPORTER_LEGACY_ID},
                                {u"Role"_s, u"User"_s}};
        const auto handle = client().findWhere(u"user"_s, where);
        QTRY_COMPARE(log.heard.size(), 1);
        QCOMPARE(lastRequest().method, u"GET"_s);
        QCOMPARE(lastRequest().path, u"/user"_s);
        // The condition travels as one field of JSON text, not as one field for each key.
        QCOMPARE(lastRequest().fieldNames(), QStringList{u"where"_s});
        QCOMPARE(json(lastRequest().field(u"where"_s)), where);
        QCOMPARE(log.heard[0].request, handle);
        // A search gives a list even for a single match, so the user is read at index 0.
        QVERIFY(log.heard[0].objData.isArray());
        QCOMPARE(log.heard[0].objData[0][u"Id"_s].toString(), SandboxWebApiFixture::REPORTER_ID);
    }

    void updateSendsEachEventAndClosedAsText()
    {
        QVERIFY(!signIn().isEmpty());
        EventLog log(client());
        const QJsonObject live{{u"Status"_s, u"Live"_s}, {u"Description"_s, u"User is live"_s}};
        client().create(u"sessionlog"_s, {{u"User"_s, SandboxWebApiFixture::REPORTER_ID},
                                          {u"Client"_s, SandboxWebApiFixture::CLIENT_ID},
                                          {u"Events"_s, QJsonArray{live}}});
        QTRY_COMPARE(log.heard.size(), 1);
        QCOMPARE(log.heard[0].type, APIClientEvent::CREATE_COMPLETED);
        // User, Client and Events[0]: a list is spread over numbered fields, one for each element.
        QCOMPARE(lastRequest().fieldNames().size(), 3);
        QCOMPARE(json(lastRequest().field(u"Events[0]"_s)), live);
        const QString id = log.heard[0].objData[u"Id"_s].toString();
        QVERIFY(!id.isEmpty());

        // An update carries the whole list, including the event already stored. The server had one
        // and ends with these three, not four, so the list is replaced and not added to.
        const QJsonArray events{
            live, QJsonObject{{u"Status"_s, u"Queued"_s}, {u"Description"_s, u"User connected"_s}},
            QJsonObject{{u"Status"_s, u"Ended"_s}, {u"Description"_s, u"User is disconnected"_s}}};
        const auto handle =
            client().update(u"sessionlog"_s, id, {{u"Events"_s, events}, {u"Closed"_s, u"true"_s}});
        QTRY_COMPARE(log.heard.size(), 2);
        QCOMPARE(log.heard[1].type, APIClientEvent::UPDATE_COMPLETED);
        QCOMPARE(log.heard[1].request, handle);
        const WebApiRequest& sent = lastRequest();
        QCOMPARE(sent.path, u"/sessionlog/"_s + id);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(json(sent.field(u"Events[%1]"_s.arg(i))), events[i].toObject());
        // Numbering runs from 0 to 2 for three events, with nothing after them.
        QVERIFY(!sent.hasField(u"Events[3]"_s));
        QCOMPARE(sent.field(u"Closed"_s), u"true"_s);
        const auto stored = _sandbox.api().sessionLog(id);
        QVERIFY(stored);
        QCOMPARE(stored->value(u"Events"_s).toArray(), events);
        // Sent as the text "true" and kept by the server as a boolean.
        QCOMPARE(stored->value(u"Closed"_s).toBool(), true);
    }

    void formValuesArriveUnchanged_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("arrives");
        // Unescaped, the & would start a new field, the + would arrive as a space and %25 as a
        // plain percent sign.
        QTest::newRow("delimiters") << QJsonValue(u"a&b=c+d%25e %"_s) << u"a&b=c+d%25e %"_s;
        QTest::newRow("non-ASCII") << QJsonValue(u"Grüße, Zoë ✓"_s) << u"Grüße, Zoë ✓"_s;
        QTest::newRow("whole number") << QJsonValue(57) << u"57"_s;
        QTest::newRow("fraction") << QJsonValue(2.5) << u"2.5"_s;
        // Plain digits are expected, not 1e+05; the small fraction below must likewise not become
        // 1e-05.
        QTest::newRow("large whole number") << QJsonValue(100000) << u"100000"_s;
        QTest::newRow("small fraction") << QJsonValue(0.00001) << u"0.00001"_s;
        QTest::newRow("negative") << QJsonValue(-1234567.25) << u"-1234567.25"_s;
        // From here on the values are neither text nor numbers and arrive as their JSON text.
        QTest::newRow("bool as JSON") << QJsonValue(true) << u"true"_s;
        QTest::newRow("null as JSON") << QJsonValue() << u"null"_s;
        QTest::newRow("object as JSON")
            << QJsonValue(QJsonObject{{u"k"_s, u"v&="_s}}) << u"{\"k\":\"v&=\"}"_s;
    }

    void formValuesArriveUnchanged()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, arrives);
        // Sends the value by both routes: as a form field, where it becomes text, and inside a
        // where condition, where it keeps its JSON type. No sign-in is needed, since only what
        // reaches the server counts.
        client().create(u"echo"_s, {{u"Value"_s, value}});
        client().findWhere(u"echo"_s, {{u"Value"_s, value}});
        QTRY_COMPARE(_sandbox.api().requests().size(), 2);
        QCOMPARE(_sandbox.api().requests()[0].field(u"Value"_s), arrives);
        QCOMPARE(json(_sandbox.api().requests()[1].field(u"where"_s)).value(u"Value"_s), value);
    }

    void listElementsGoAsJsonText()
    {
        client().create(u"echo"_s, {{u"List"_s, QJsonArray{u"a&b"_s, 3, QJsonObject{}}}});
        QTRY_COMPARE(_sandbox.api().requests().size(), 1);
        QCOMPARE(lastRequest().fieldNames(),
                 (QStringList{u"List[0]"_s, u"List[1]"_s, u"List[2]"_s}));
        // Inside a list, text keeps its JSON quotes, whereas a text value of its own is sent bare.
        // The & must still arrive unchanged.
        QCOMPARE(lastRequest().field(u"List[0]"_s), u"\"a&b\""_s);
        QCOMPARE(lastRequest().field(u"List[1]"_s), u"3"_s);
        QCOMPARE(lastRequest().field(u"List[2]"_s), u"{}"_s);
    }

    void idIsOnePathSegment()
    {
        client().findOne(u"user"_s, u"a/b?c d#e%"_s);
        QTRY_COMPARE(_sandbox.api().requests().size(), 1);
        // The slash must not split the id, nor the question mark begin a query. The server sees
        // two segments and, as the next check shows, no fields.
        QCOMPARE(lastRequest().segments, (QStringList{u"user"_s, u"a/b?c d#e%"_s}));
        QVERIFY(lastRequest().fields.isEmpty());
    }

    void answerShapes_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QJsonValue>("objData");
        // Listeners get the content of Data when it holds something. When Data is missing, null,
        // 0, false or empty text, they get the whole answer instead, as the rows below show one by
        // one.
        QTest::newRow("no Data: whole answer")
            << "{\"Other\":1}"_ba << QJsonValue(QJsonObject{{u"Other"_s, 1}});
        QTest::newRow("Data a list") << "{\"Data\":[1,2]}"_ba << QJsonValue(QJsonArray{1, 2});
        QTest::newRow("Data null: whole answer")
            << "{\"Data\":null}"_ba << QJsonValue(QJsonObject{{u"Data"_s, QJsonValue()}});
        QTest::newRow("Data 0: whole answer")
            << "{\"Data\":0}"_ba << QJsonValue(QJsonObject{{u"Data"_s, 0}});
        QTest::newRow("Data empty text: whole answer")
            << "{\"Data\":\"\"}"_ba << QJsonValue(QJsonObject{{u"Data"_s, u""_s}});
        QTest::newRow("Data false: whole answer")
            << "{\"Data\":false}"_ba << QJsonValue(QJsonObject{{u"Data"_s, false}});
        // A list at the top level has no Data to unwrap and is passed on as it is.
        QTest::newRow("answer a list")
            << "[{\"Id\":\"x\"}]"_ba << QJsonValue(QJsonArray{QJsonObject{{u"Id"_s, u"x"_s}}});
    }

    void answerShapes()
    {
        QFETCH(QByteArray, body);
        QFETCH(QJsonValue, objData);
        EventLog log(client());
        // A scripted answer is sent whatever the request carries, so the lookup works without
        // signing in.
        _sandbox.api().scriptNextAnswer(200, body);
        const auto handle = client().findOne(u"user"_s, SandboxWebApiFixture::PRIMARY_ID);
        QTRY_COMPARE(log.heard.size(), 1);
        QCOMPARE(log.heard[0].type, APIClientEvent::FIND_COMPLETED);
        QCOMPARE(log.heard[0].request, handle);
        QCOMPARE(log.heard[0].objData, objData);
        QVERIFY(!client().hasToken());
    }

    // An answer that is no JSON (cut short, a maintenance page) ends the request as failed.
    void bodyThatIsNotJsonIsFailed()
    {
        EventLog log(client());
        // The status is 200, so it is the body alone that makes this request fail.
        _sandbox.api().scriptNextAnswer(200, "<html>maintenance</html>");
        const auto failed = client().findOne(u"user"_s, SandboxWebApiFixture::PRIMARY_ID);
        QTRY_COMPARE(log.heard.size(), 1);
        QCOMPARE(log.heard[0].type, APIClientEvent::FAILED);
        QCOMPARE(log.heard[0].request, failed);
        QCOMPARE(log.heard[0].objData[u"statusText"_s].toString(), u"answer is not JSON"_s);
        // still usable
        _sandbox.api().scriptNextAnswer(200, "{\"Data\":{\"Token\":\"t1\"}}");
        const auto handle = client().findOne(u"user"_s, SandboxWebApiFixture::PRIMARY_ID);
        QTRY_COMPARE(log.heard.size(), 2);
        QCOMPARE(log.heard[1].request, handle);
        // The token came in the answer to a lookup: a Token within Data is kept whichever request
        // brought it.
        QVERIFY(client().hasToken());
    }

    // No answer at all ends every request as failed with status 0 and the reason.
    void noAnswerIsFailed_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("certificate refused") << u"certificate"_s;
        QTest::newRow("closed port") << u"closed"_s;
        QTest::newRow("answer never comes") << u"stall"_s;
    }

    void noAnswerIsFailed()
    {
        QFETCH(QString, fault);
        APIClientSettings settings = _sandbox.clientSettings();
        if (fault == u"certificate"_s) {
            // Without the sandbox's certificate file the client has no ground to accept the
            // server, so the connection ends before any answer.
            settings.caCertificateFile.clear();
        } else if (fault == u"closed"_s) {
            // Listening first gets a port number from the system that is not in use; closing it
            // again leaves nothing there to accept a connection.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            settings.baseUrl = QUrl(u"http://127.0.0.1:%1/api"_s.arg(closed.serverPort()));
            closed.close();
        } else {
            // The server takes both requests and stays silent, so only the client's own deadline
            // can end them.
            _sandbox.api().holdNextAnswers(2);
        }
        // Replaces the settings made in init(), before this test first asks for the client.
        APIClient::configure(*_clock, settings);
        EventLog log(client());
        const auto login = client().login(SandboxWebApiFixture::PRIMARY_USERNAME,
                                          SandboxWebApiFixture::PRIMARY_PASSWORD);
        const auto find = client().findOne(u"region"_s, SandboxWebApiFixture::REGION_ID);
        if (fault == u"stall"_s) {
            // Both requests must have arrived before the clock moves, so that the time-out meets
            // requests that are really waiting.
            QTRY_COMPARE(_sandbox.api().heldAnswerCount(), 2);
            QVERIFY(log.heard.isEmpty());
            // Each expectation takes one message, so two requests that time out need two of them.
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(u"no whole answer within 30 s"_s));
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(u"no whole answer within 30 s"_s));
            _clock->advance(settings.requestTimeoutMs);
        }
        // Both requests have to end. The longer limit is real time, which a refused connection may
        // need.
        QTRY_COMPARE_WITH_TIMEOUT(log.heard.size(), 2, 10000);
        QList<APIRequestHandle> failed;
        for (const auto& heard : std::as_const(log.heard)) {
            QCOMPARE(heard.type, APIClientEvent::FAILED);
            QCOMPARE(heard.httpStatus, 0);
            QVERIFY(!heard.objData[u"statusText"_s].toString().isEmpty());
            failed << heard.request;
        }
        // The two may fail in either order, so the handles are sorted. The login was made first
        // and has the smaller handle.
        std::sort(failed.begin(), failed.end());
        QCOMPARE(failed, (QList<APIRequestHandle>{login, find}));
        QVERIFY(!client().hasToken());
    }

    // Bytes that keep coming do not keep a request alive: the whole answer has its deadline.
    void aTrickledAnswerEndsAtTheDeadline()
    {
        // The time-out is told once, in the client's own words.
        QTest::failOnWarning(QRegularExpression(u"QIODevice"_s));
        // The sandbox answers whole or not at all, so the dribbled answer needs a server of its
        // own.
        TricklingPeer peer;
        QVERIFY(peer.listen());
        APIClient::configure(*_clock, {peer.url(), {}});
        EventLog log(client());
        const auto find = client().findOne(u"user"_s, SandboxWebApiFixture::PRIMARY_ID);
        // Five bytes of the body show that the answer is under way before the clock is touched.
        QTRY_VERIFY(peer.drips >= 5);
        // One millisecond short of the deadline. Five more bytes then arrive with no event raised,
        // so the request is still alive, and the last millisecond ends it. A limit that began anew
        // with each byte would not run out here.
        _clock->advance(client().settings().requestTimeoutMs - 1);
        const int dripsBefore = peer.drips;
        QTRY_VERIFY(peer.drips >= dripsBefore + 5);
        QVERIFY(log.heard.isEmpty());

        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(u"no whole answer within 30 s: GET /user/"_s));
        _clock->advance(1);
        QTRY_COMPARE(log.heard.size(), 1);
        QCOMPARE(log.heard[0].type, APIClientEvent::FAILED);
        QCOMPARE(log.heard[0].request, find);
        QCOMPARE(log.heard[0].httpStatus, 0);
        QCOMPARE(log.heard[0].objData[u"statusText"_s].toString(),
                 u"no whole answer within 30 s"_s);
        // A request that timed out must also give its object back to the pool.
        QTRY_VERIFY(client().pool().active().isEmpty());
    }

    void statusOtherThan200IsFailed_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("502") << 502;
        QTest::newRow("500") << 500;
        QTest::newRow("404") << 404;
        // A redirect is not followed: it is reported as a failure with its own status.
        QTest::newRow("302") << 302;
    }

    void statusOtherThan200IsFailed()
    {
        QFETCH(int, status);
        EventLog log(client());
        // The body is just what a successful sign-in would bring, so the checks show that the
        // status decides: the token is not kept.
        _sandbox.api().scriptNextAnswer(status, "{\"Data\":{\"Token\":\"never\"}}");
        const auto handle = client().login(u"x"_s, u"y"_s);
        QTRY_COMPARE(log.heard.size(), 1);
        // Waits until the request is completely finished, so that a second event would already be
        // in the log when its size is checked again.
        QTRY_VERIFY(client().pool().active().isEmpty());
        QCOMPARE(log.heard.size(), 1); // no loginCompleted after it
        QCOMPARE(log.heard[0].type, APIClientEvent::FAILED);
        QCOMPARE(log.heard[0].request, handle);
        QCOMPARE(log.heard[0].httpStatus, status);
        QCOMPARE(log.heard[0].objData[u"status"_s].toInt(), status);
        QVERIFY(!client().hasToken());
    }

    void reusedRequestObjectAnswersOnlyForItsRequest()
    {
        QVERIFY(!signIn().isEmpty());
        EventLog log(client());
        client().create(u"sessionlog"_s,
                        {{u"User"_s, SandboxWebApiFixture::REPORTER_ID},
                         {u"Client"_s, SandboxWebApiFixture::CLIENT_ID},
                         {u"Events"_s, QJsonArray{QJsonObject{{u"Status"_s, u"Live"_s}}}}});
        QTRY_COMPARE(log.heard.size(), 1);
        const auto find = client().findOne(u"user"_s, SandboxWebApiFixture::REPORTER_ID);
        QTRY_COMPARE(log.heard.size(), 2);
        QTRY_VERIFY(client().pool().active().isEmpty());
        // The sign-in, the create and the lookup ran one after another and shared a single object.
        QCOMPARE(client().pool().size(), 1);
        QCOMPARE(log.heard.size(), 2);
        // If the object still carried something of the create, a second CREATE_COMPLETED would
        // appear here.
        QCOMPARE(log.heard[1].type, APIClientEvent::FIND_COMPLETED);
        QCOMPARE(log.heard[1].request, find);
    }

    void requestFromAListenerReusesTheFreedObject()
    {
        QVERIFY(!signIn().isEmpty());
        APIRequestHandle second = 0;
        QList<APIRequestHandle> answered;
        client().addEventListener(APIClientEvent::FIND_COMPLETED, [&](const Event& event) {
            answered << event.as<APIClientEvent>()->request();
            // A handle of 0 means that the second lookup has not been made yet. Without this test
            // each answer would set off another lookup.
            if (second == 0)
                second = client().findOne(u"user"_s, SandboxWebApiFixture::REPORTER_ID);
        });
        const auto first = client().findOne(u"user"_s, SandboxWebApiFixture::PRIMARY_ID);
        QTRY_COMPARE(answered.size(), 2);
        QCOMPARE(answered, (QList<APIRequestHandle>{first, second}));
        // The size stays 1 only if an object is free again before its event is raised; otherwise
        // the lookup made inside the listener would need a second one.
        QCOMPARE(client().pool().size(), 1);
    }

    void twoFindsAnsweredOutOfOrder()
    {
        QVERIFY(!signIn().isEmpty());
        EventLog log(client());
        _sandbox.api().holdNextAnswers(2);
        const auto primary = client().findOne(u"user"_s, SandboxWebApiFixture::PRIMARY_ID);
        const auto reporter = client().findOne(u"user"_s, SandboxWebApiFixture::REPORTER_ID);
        QTRY_COMPARE(_sandbox.api().heldAnswerCount(), 2);
        // Two requests open at the same time need an object each.
        QCOMPARE(client().pool().size(), 2);
        // The two may reach the server in either order, so the place of the reporter's lookup is
        // worked out from the last request received.
        const int reporterIndex = _sandbox.api().requests().constLast().segments.value(1) ==
                                          SandboxWebApiFixture::REPORTER_ID
                                      ? 1
                                      : 0;
        // Answers the lookup that was made second first. Each event must still carry its own
        // handle and its own user.
        QVERIFY(_sandbox.api().releaseHeldAnswer(reporterIndex));
        QTRY_COMPARE(log.heard.size(), 1);
        _sandbox.api().releaseHeldAnswers();
        QTRY_COMPARE(log.heard.size(), 2);
        QCOMPARE(log.heard[0].request, reporter);
        QCOMPARE(log.heard[0].objData[u"Id"_s].toString(), SandboxWebApiFixture::REPORTER_ID);
        QCOMPARE(log.heard[1].request, primary);
        QCOMPARE(log.heard[1].objData[u"Id"_s].toString(), SandboxWebApiFixture::PRIMARY_ID);
    }

    void noRenewalWithoutToken()
    {
        // Three whole periods pass without a token, and not even a request object is made.
        _clock->advance(3 * APIClient::REFRESH_TOKEN_INTERVAL_MS);
        QCOMPARE(client().pool().size(), 0); // no request was ever sent
    }

    void tokenRenewedEverySixHoursFromTheFirstToken()
    {
        const QString first = signIn();
        QVERIFY(!first.isEmpty());
        const auto refreshes = [this] {
            int count = 0;
            for (const WebApiRequest& r : _sandbox.api().requests())
                count += r.path == u"/auth/refresh_token"_s;
            return count;
        };
        // A second sign-in brings a new token but does not restart the period.
        _clock->advance(3 * 3600 * 1000);
        // Three hours in. Had this sign-in restarted the period, the renewal would come at nine
        // hours and not at six.
        const QString second = signIn();
        QVERIFY(!second.isEmpty() && second != first);
        // Stops 1 ms before six hours from the first token; the next step of 1 ms brings the
        // renewal.
        _clock->advance(3 * 3600 * 1000 - 1);
        QCOMPARE(refreshes(), 0);
        _clock->advance(1);
        QTRY_COMPARE(refreshes(), 1);
        // A copy, since later requests add to the server's list.
        const WebApiRequest renewal = lastRequest();
        QCOMPARE(renewal.method, u"GET"_s);
        // The renewal uses the token of the second sign-in, in the field as well as in the header.
        QCOMPARE(renewal.field(u"Token"_s), second);
        QCOMPARE(renewal.authorization, u"Bearer "_s + second);

        // The renewal's token replaces the stored one and raises no event.
        EventLog log(client());
        // Waits for the renewal's answer to be dealt with; before that the lookup could still go
        // out with the old token.
        QTRY_VERIFY(client().pool().active().isEmpty());
        QVERIFY(log.heard.isEmpty());
        client().findOne(u"region"_s, SandboxWebApiFixture::REGION_ID);
        QTRY_COMPARE(log.heard.size(), 1);
        // Drops "Bearer ", which is seven characters long.
        const QString renewed = lastRequest().authorization.mid(7);
        QVERIFY(renewed != second && !renewed.isEmpty());

        // The next renewal is due a full period after the last, and it sends the renewed token.
        _clock->advance(APIClient::REFRESH_TOKEN_INTERVAL_MS);
        QTRY_COMPARE(refreshes(), 2);
        QCOMPARE(lastRequest().field(u"Token"_s), renewed);
    }

    void plainHttpOnlyToThisMachine_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<bool>("safe");
        QTest::newRow("https") << u"https://api.example.com/v1"_s << true;
        // The whole 127 range counts as this machine, not just 127.0.0.1.
        QTest::newRow("http loopback") << u"http://127.0.0.5:8080"_s << true;
        QTest::newRow("http localhost") << u"http://localhost"_s << true;
        QTest::newRow("http IPv6 loopback") << u"http://[::1]:8080"_s << true;
        QTest::newRow("http elsewhere") << u"http://api.example.com"_s << false;
        // A loopback address is not enough: the scheme has to be http or https.
        QTest::newRow("other scheme") << u"ftp://127.0.0.1"_s << false;
    }

    void plainHttpOnlyToThisMachine()
    {
        QFETCH(QString, base);
        QFETCH(bool, safe);
        QCOMPARE((APIClientSettings{QUrl(base), {}}.isSafe()), safe);
        if (safe)
            return;
        APIClient::configure(*_clock, {QUrl(base), {}});
        // The caller still gets a handle, although the password is not sent and no request object
        // is made.
        QVERIFY(client().login(u"user"_s, u"password"_s) != 0);
        QCOMPARE(client().pool().size(), 0); // nothing was sent
    }
};

// No window is needed, but an event loop is: the sockets on both sides run on it.
QTEST_GUILESS_MAIN(TestAPIClient)
#include "tst_apiclient.moc"
