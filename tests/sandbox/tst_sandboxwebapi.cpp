/*
 * Runs the sandbox's web API in the test process and talks to it over real HTTPS on loopback
 * addresses. Client turns each request into a blocking call that returns a Reply, and signIn
 * supplies the token that the other requests carry. Most tests share one started API, so tokens,
 * session logs and scripted faults outlive the test that made them; tests therefore count from a
 * starting value and use up the faults they set. Tests of delays, restarts and refused starts
 * create an API of their own. Two tests bypass Client, because they must look at a request while
 * its answer is still pending.
 */
#include "sandbox/control/SandboxConsole.h"
#include "sandbox/webapi/SandboxWebApi.h"
#include "tests/support/sandbox/SandboxWebApiFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// What is left of a request once its QNetworkReply is gone.
struct Reply
{
    // Stays 0 when no HTTP answer came, as after a failed TLS handshake, so a comparison with an
    // expected status fails.
    int status = 0;
    // Empty when the answer is not a JSON object. Looking up a missing key gives an undefined
    // value, so chained lookups end in an empty text and do not crash.
    QJsonObject body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

// A plain HTTPS client that trusts the sandbox's CA, one request at a time.
class Client
{
public:
    // The address and the CA file are read once, here, so the API must have started before a
    // Client is made for it, and a restarted API needs a new Client.
    explicit Client(const SandboxWebApi& api) : _base(api.baseUrl().toString())
    {
        _tls = QSslConfiguration::defaultConfiguration();
        // Replaces the system's authorities and does not add to them: a certificate from any other
        // authority is refused.
        _tls.setCaCertificates(QSslCertificate::fromPath(api.caCertificateFile()));
    }

    // The path must come percent-encoded, as it is appended to the base address unchanged. An
    // empty token sends no Authorization header at all, which is how the tests ask without signing
    // in.
    Reply get(const QString& pathAndQuery, const QByteArray& token = {})
    {
        return run(false, pathAndQuery, {}, token);
    }
    // The form is sent as it stands, so the caller encodes names and values: "Events%5B0%5D" is
    // the field Events[0].
    Reply post(const QString& path, const QByteArray& form, const QByteArray& token = {})
    {
        return run(true, path, form, token);
    }
    // Returns the token, or an empty one if the sign-in failed, since the answer then has no
    // "Data". Encoding both values keeps an '&' or '=' inside them from splitting the form.
    QByteArray signIn(const QString& user, const QString& password)
    {
        const Reply reply =
            post(u"/auth/signin"_s, "Identifier=" + QUrl::toPercentEncoding(user) +
                                        "&Password=" + QUrl::toPercentEncoding(password));
        return reply.body[u"Data"_s][u"Token"_s].toString().toLatin1();
    }

private:
    Reply run(bool post, const QString& path, const QByteArray& form, const QByteArray& token)
    {
        QNetworkRequest request(QUrl(_base + path));
        request.setSslConfiguration(_tls);
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token);
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          u"application/x-www-form-urlencoded"_s);
        QNetworkReply* reply = post ? _network.post(request, form) : _network.get(request);
        // The reply reports its end through the event loop, which does not run between the request
        // and this line, so the spy cannot miss it.
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // Runs the event loop until the reply ends or ten seconds pass. The outcome is not looked
        // at here: without an answer the status stays 0 and the caller's check fails.
        finished.wait(10000);
        Reply result;
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.body = QJsonDocument::fromJson(reply->readAll()).object();
        result.error = reply->error();
        // The caller of post or get owns the reply. What the tests need has been copied by now,
        // and the object goes when the event loop next gets to it.
        reply->deleteLater();
        return result;
    }

    QString _base;
    QSslConfiguration _tls;
    QNetworkAccessManager _network;
};

} // namespace

// The fixture's API is started once and serves nearly all the tests below. Qt runs them in the
// order they are declared, and a _data function runs before the test of the same name, which is
// then run once for each row.
class TestSandboxWebApi : public QObject
{
    Q_OBJECT

    SandboxWebApiFixture _sandbox;

private slots:
    // If the API cannot start, this failure stops the whole run, with the API's own reason as the
    // message.
    void initTestCase() { QVERIFY2(_sandbox.start(), qPrintable(_sandbox.api().errorString())); }

    // The rows mix existing and made-up targets. "/sessionlog/abc" names no log and still has to
    // give 401, not 404, so a caller without a token learns nothing about what exists. "%7B%7D" is
    // an encoded "{}", a valid filter.
    void everythingButSignInNeedsAToken_data()
    {
        QTest::addColumn<bool>("post");
        QTest::addColumn<QString>("path");
        QTest::newRow("user") << false << u"/user/"_s + SandboxWebApiFixture::PRIMARY_ID;
        QTest::newRow("where") << false << u"/user?where=%7B%7D"_s;
        QTest::newRow("region") << false << u"/region/"_s + SandboxWebApiFixture::REGION_ID;
        QTest::newRow("create log") << true << u"/sessionlog"_s;
        QTest::newRow("update log") << true << u"/sessionlog/abc"_s;
        QTest::newRow("renewal") << false << u"/auth/refresh_token?Token=x"_s;
    }

    // Asks twice for each row, once without a token and once with an invented one, since a check
    // that only looks for the header would let the second through.
    void everythingButSignInNeedsAToken()
    {
        QFETCH(bool, post);
        QFETCH(QString, path);
        Client client(_sandbox.api());
        const Reply none = post ? client.post(path, {}) : client.get(path);
        QCOMPARE(none.status, 401);
        const Reply forged = post ? client.post(path, {}, "forged") : client.get(path, "forged");
        QCOMPARE(forged.status, 401);
    }

    void signInAnswersTokenAndUserWithoutPassword()
    {
        Client client(_sandbox.api());
        // The user exists and only the password is wrong; the answer must not carry "Data", where
        // a token would be.
        const Reply wrong = client.post(u"/auth/signin"_s, "Identifier=newsroom&Password=nope");
        QCOMPARE(wrong.status, 401);
        QVERIFY(!wrong.body.contains(u"Data"_s));

        const Reply ok =
            client.post(u"/auth/signin"_s, "Identifier=newsroom&Password=sandbox-newsroom");
        QCOMPARE(ok.status, 200);
        const QJsonObject data = ok.body[u"Data"_s].toObject();
        QVERIFY(!data[u"Token"_s].toString().isEmpty());
        QCOMPARE(data[u"User"_s][u"Role"_s].toString(), u"Receiver"_s);
        QCOMPARE(data[u"User"_s][u"Properties"_s][u"IsPrimaryReceiver"_s].toBool(), true);
        // The user comes from a seed that also holds the passwords, so the answer has to leave
        // that field out while keeping the others.
        QVERIFY(!data[u"User"_s].toObject().contains(u"Password"_s));
        QVERIFY(data[u"User"_s].toObject().contains(u"Permissions"_s));
    }

    // A renewal names the token twice, in the query and in the header, and the two must agree:
    // "other" in the query is refused even with a good header. The refused try comes first, so the
    // renewal after it also shows that the token survived.
    void renewalGivesANewTokenForTheSameUser()
    {
        Client client(_sandbox.api());
        const QByteArray token = client.signIn(u"studio2"_s, u"sandbox-studio2"_s);
        QVERIFY(!token.isEmpty());
        QCOMPARE(client.get(u"/auth/refresh_token?Token=other"_s, token).status, 401);
        const Reply renewed = client.get(u"/auth/refresh_token?Token="_s + token, token);
        QCOMPARE(renewed.status, 200);
        const QByteArray fresh = renewed.body[u"Data"_s][u"Token"_s].toString().toLatin1();
        QVERIFY(!fresh.isEmpty() && fresh != token);
        // A token that merely looks new is not enough; it has to open a protected path.
        QCOMPARE(client.get(u"/user/"_s + SandboxWebApiFixture::PRIMARY_ID, fresh).status, 200);
    }

    // The seed holds one LegacyId as a number and another as a text, and each is asked for in the
    // opposite form. Several fields must all match: 57 is a User, so asking for it as a Receiver
    // finds no one.
    void whereMatchesLegacyIdsAsNumbersAndTexts_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("number in seed, text asked") << u"{\"LegacyId\":\"57\",\"Role\":\"User\"}"_s
                                                    << QStringList{u"6a1f00000000000000000401"_s};
        QTest::newRow("text in seed, number asked") << u"{\"LegacyId\":58,\"Role\":\"User\"}"_s
                                                    << QStringList{u"6a1f00000000000000000402"_s};
        QTest::newRow("role must match too")
            << u"{\"LegacyId\":\"57\",\"Role\":\"Receiver\"}"_s << QStringList{};
        QTest::newRow("unknown") << u"{\"LegacyId\":\"99\"}"_s << QStringList{};
        QTest::newRow("receivers")
            << u"{\"Role\":\"Receiver\"}"_s
            << QStringList{u"6a1f00000000000000000201"_s, u"6a1f00000000000000000202"_s};
    }

    void whereMatchesLegacyIdsAsNumbersAndTexts()
    {
        QFETCH(QString, where);
        QFETCH(QStringList, ids);
        Client client(_sandbox.api());
        const QByteArray token = client.signIn(u"newsroom"_s, u"sandbox-newsroom"_s);
        // The filter is JSON, whose quotes and braces are not allowed bare in a query, so it is
        // encoded before it joins the path.
        const Reply reply = client.get(
            u"/user?where="_s + QString::fromLatin1(QUrl::toPercentEncoding(where)), token);
        // A filter that matches no one is still a good request: 200 with an empty list. Only a
        // filter that cannot be parsed gives 400.
        QCOMPARE(reply.status, 200);
        QStringList found;
        for (const QJsonValue& user : reply.body[u"Data"_s].toArray())
            found << user[u"Id"_s].toString();
        // Compares the lists in order, so the two receivers must come back as the row lists them.
        QCOMPARE(found, ids);
        QCOMPARE(client.get(u"/user?where=notjson"_s, token).status, 400);
    }

    void picturesBelongToTheUsersThatNameThem()
    {
        QCOMPARE(_sandbox.api().userNameWithImage(u"users/ada.png"_s), u"Ada Field"_s);
        QVERIFY(!_sandbox.api().userNameWithImage(u"users/ben.png"_s));
        // An empty path must find no one; compared naively, it would match a user who has no
        // picture.
        QVERIFY(!_sandbox.api().userNameWithImage({}));
    }

    void regionNamesTheMediaHost()
    {
        Client client(_sandbox.api());
        const QByteArray token = client.signIn(u"newsroom"_s, u"sandbox-newsroom"_s);
        const QString path = u"/region/"_s + SandboxWebApiFixture::REGION_ID;
        QCOMPARE(client.get(path, token).body[u"Data"_s][u"HostName"_s].toString(), u"127.0.0.1"_s);
        _sandbox.api().setMediaHost(u"127.0.0.7"_s);
        QCOMPARE(client.get(path, token).body[u"Data"_s][u"HostName"_s].toString(), u"127.0.0.7"_s);
        // Takes the host back, because the tests that follow use the same API.
        _sandbox.api().setMediaHost({});
        QCOMPARE(client.get(u"/region/nowhere"_s, token).status, 404);
    }

    // Each bad row spoils one thing in an otherwise good form. The gap row sends Events[1] without
    // Events[0]; its value "%7B%7D" is valid JSON, so only the index can be at fault. The legacy
    // row shows that a log wants the user's long id, not 57.
    void sessionLogsAreCheckedAndKept_data()
    {
        QTest::addColumn<QByteArray>("form");
        QTest::addColumn<int>("status");
        const QByteArray who = "User=6a1f00000000000000000401&Client=6a1f00000000000000000101";
        const QByteArray live =
            "Events%5B0%5D=" + QUrl::toPercentEncoding(u"{\"Status\":\"Live\"}"_s);
        QTest::newRow("good") << who + '&' + live << 200;
        QTest::newRow("legacy id as User")
            << "User=57&Client=6a1f00000000000000000101&" + live << 400;
        QTest::newRow("no Client") << "User=6a1f00000000000000000401&" + live << 400;
        QTest::newRow("event not JSON") << who + "&Events%5B0%5D=Live" << 400;
        QTest::newRow("gap in events") << who + "&Events%5B1%5D=%7B%7D" << 400;
    }

    void sessionLogsAreCheckedAndKept()
    {
        QFETCH(QByteArray, form);
        QFETCH(int, status);
        Client client(_sandbox.api());
        const QByteArray token = client.signIn(u"newsroom"_s, u"sandbox-newsroom"_s);
        // Earlier rows and tests leave their logs in the shared API, so only the difference
        // counts: one more after a 200, none after a refusal.
        const auto before = _sandbox.api().sessionLogs().size();
        const Reply created = client.post(u"/sessionlog"_s, form, token);
        QCOMPARE(created.status, status);
        QCOMPARE(_sandbox.api().sessionLogs().size(), before + (status == 200 ? 1 : 0));
        // A refused form made no log, so there is no id to go on with.
        if (status != 200)
            return;
        const QString id = created.body[u"Data"_s][u"Id"_s].toString();
        QCOMPARE(_sandbox.api().sessionLog(id)->value(u"Closed"_s).toBool(), false);
        // Sends "Closed" alone. The event given at creation must still be there afterwards, which
        // shows that an update changes the fields it names and keeps the rest.
        const Reply closed = client.post(u"/sessionlog/"_s + id, "Closed=true", token);
        QCOMPARE(closed.status, 200);
        QCOMPARE(_sandbox.api().sessionLog(id)->value(u"Closed"_s).toBool(), true);
        QCOMPARE(_sandbox.api().sessionLog(id)->value(u"Events"_s).toArray().size(), 1);
        // With a good token an unknown log gives 404; the same kind of path without one gives 401.
        QCOMPARE(client.post(u"/sessionlog/unknown"_s, "Closed=true", token).status, 404);
    }

    // A create sent again under its key, after its first answer was lost, makes no second log.
    void aCreateSentAgainUnderItsKeyGetsTheSameLog()
    {
        Client client(_sandbox.api());
        const QByteArray token = client.signIn(u"newsroom"_s, u"sandbox-newsroom"_s);
        const QByteArray who = "User=6a1f00000000000000000401&Client=6a1f00000000000000000101";
        const QByteArray form =
            who + "&Key=k1&Events%5B0%5D=" + QUrl::toPercentEncoding(u"{\"Status\":\"Live\"}"_s);
        // Of the four requests below only the first may add a log: if there were 3 before, there
        // are 4 at the end.
        const auto before = _sandbox.api().sessionLogs().size();
        const Reply first = client.post(u"/sessionlog"_s, form, token);
        const Reply again = client.post(u"/sessionlog"_s, form, token);
        QCOMPARE(first.status, 200);
        QCOMPARE(again.status, 200);
        QCOMPARE(again.body[u"Data"_s][u"Id"_s], first.body[u"Data"_s][u"Id"_s]);
        QCOMPARE(_sandbox.api().sessionLogs().size(), before + 1);
        // Another user's key, or one too long, is refused.
        const QByteArray other = "User=6a1f00000000000000000402&Client=6a1f00000000000000000101";
        // The same key with another user is a conflict, 409. Answering with the first log would
        // hand one user's record to a request about another.
        QCOMPARE(client.post(u"/sessionlog"_s, other + "&Key=k1", token).status, 409);
        // One character over the limit, the shortest key that must be refused.
        const QByteArray longKey = "&Key=" + QByteArray(SandboxWebApi::MAX_KEY_LENGTH + 1, 'k');
        QCOMPARE(client.post(u"/sessionlog"_s, who + longKey, token).status, 400);
        QCOMPARE(_sandbox.api().sessionLogs().size(), before + 1);
    }

    void signInFailuresCanBeScripted()
    {
        Client client(_sandbox.api());
        // The credentials below are right, so each 502 can only come from the script. The third
        // sign-in shows that the count has run out, and leaves no fault for the next test.
        _sandbox.api().failNextSignIns(2);
        QCOMPARE(client.post(u"/auth/signin"_s, "Identifier=ada&Password=sandbox-ada").status, 502);
        QCOMPARE(client.post(u"/auth/signin"_s, "Identifier=ada&Password=sandbox-ada").status, 502);
        QCOMPARE(client.post(u"/auth/signin"_s, "Identifier=ada&Password=sandbox-ada").status, 200);
    }

    // What the tests script, a person rehearsing sets from the console or the control port.
    void theConsoleSetsFaults_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QList<int>>("statuses"); // of the next three sign-ins
        QTest::addColumn<bool>("firstIsJson");
        // The sign-ins of a row whose command sets no failing status. With an "error: usage" reply
        // it shows that a refused command changed nothing.
        const QList<int> fine{200, 200, 200};
        QTest::newRow("502 burst")
            << u"webapi signin-fail 2"_s << u"ok"_s << QList<int>{502, 502, 200} << true;
        QTest::newRow("other status")
            << u"webapi signin-fail 1 503"_s << u"ok"_s << QList<int>{503, 200, 200} << true;
        QTest::newRow("401 next") << u"webapi unauthorized"_s << u"ok"_s
                                  << QList<int>{401, 200, 200} << true;
        // The status stays 200 and only the body is spoiled, so a client that looks at the status
        // alone would not notice.
        QTest::newRow("garbage body") << u"webapi garbage"_s << u"ok"_s << fine << false;
        QTest::newRow("no count") << u"webapi signin-fail"_s << u"error: usage"_s << fine << true;
        // 200 is no failure, so it is refused as the status of a failing sign-in.
        QTest::newRow("status out of range")
            << u"webapi signin-fail 1 200"_s << u"error: usage"_s << fine << true;
        QTest::newRow("unknown fault") << u"webapi melt"_s << u"error: usage"_s << fine << true;
    }

    void theConsoleSetsFaults()
    {
        QFETCH(QString, command);
        QFETCH(QString, reply);
        QFETCH(QList<int>, statuses);
        QFETCH(bool, firstIsJson);
        SandboxConsole::Parts parts;
        // The console gets the web API and no other part, which is enough for the "webapi"
        // commands.
        parts.webApi = &_sandbox.api();
        SandboxConsole console(parts);
        // Compares the beginning only, so the usage text after "error: usage" may change freely.
        QVERIFY(console.execute(command).last().startsWith(reply));

        Client client(_sandbox.api());
        QList<int> seen;
        bool json = true;
        // The longest burst in the rows is two, so three sign-ins see each fault begin and end,
        // and the shared API is back to normal for the next row.
        for (int i = 0; i < 3; ++i) {
            const Reply answer =
                client.post(u"/auth/signin"_s, "Identifier=ada&Password=sandbox-ada");
            seen << answer.status;
            // Only the first answer can be garbage. The scripted 502, 503 and 401 must still carry
            // a JSON object, as their rows say.
            if (i == 0)
                json = !answer.body.isEmpty();
        }
        QCOMPARE(seen, statuses);
        QCOMPARE(json, firstIsJson);
    }

    void theConsoleHangsAnswersAndReleasesThem()
    {
        SandboxConsole::Parts parts;
        parts.webApi = &_sandbox.api();
        SandboxConsole console(parts);
        QCOMPARE(console.execute(u"webapi hang 1"_s), QStringList{u"ok"_s});

        // Client would wait for the end of the request, which does not come until the release
        // below, so the request is made by hand here.
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(_sandbox.api().baseUrl().toString() + u"/auth/signin"_s));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(QSslCertificate::fromPath(_sandbox.api().caCertificateFile()));
        request.setSslConfiguration(tls);
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          u"application/x-www-form-urlencoded"_s);
        // Declared after the manager, so it is destroyed first. The manager is the reply's parent
        // and would otherwise delete it before this pointer did.
        std::unique_ptr<QNetworkReply> reply(
            network.post(request, "Identifier=ben&Password=sandbox-ben"));
        // Waits until the API has taken the request and is holding the answer. Checked sooner, the
        // unfinished reply below would prove nothing.
        QTRY_COMPARE(_sandbox.api().heldAnswerCount(), 1);
        QVERIFY(console.execute(u"status"_s).join(u'\n').contains(u"1 kept back"_s));
        QVERIFY(!reply->isFinished());

        QCOMPARE(console.execute(u"webapi release"_s), QStringList{u"ok"_s});
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        // A released answer must also leave the count, or "status" would go on reporting it as
        // kept back.
        QCOMPARE(_sandbox.api().heldAnswerCount(), 0);
    }

    void slowAnswersWaitOnASecondAddress()
    {
        SandboxWebApi api;
        // Port 0 lets the system pick a free one, so this API cannot collide with the shared one.
        QVERIFY2(api.start(QHostAddress(u"127.0.0.2"_s), 0, SandboxWebApiFixture::seedFile()),
                 qPrintable(api.errorString()));
        QCOMPARE(api.baseUrl().host(), u"127.0.0.2"_s); // the certificate names it
        api.setAnswerDelayMs(200);
        // Set up before the request is sent, so that its arrival cannot be missed.
        QSignalSpy received(&api, &SandboxWebApi::requestReceived);

        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(api.baseUrl().toString() + u"/auth/signin"_s));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(QSslCertificate::fromPath(api.caCertificateFile()));
        request.setSslConfiguration(tls);
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          u"application/x-www-form-urlencoded"_s);
        std::unique_ptr<QNetworkReply> reply(
            network.post(request, "Identifier=ben&Password=sandbox-ben"));
        // Returns as soon as the request has arrived. The answer is then still up to 200 ms away,
        // and the next check has to fall within that time.
        QVERIFY(received.wait(10000));
        QVERIFY(!reply->isFinished()); // the answer waits for its delay
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    }

    // A receiver that runs on while the sandbox restarts with the same profile still trusts
    // the certificate and still holds a good token.
    void aRestartKeepsTheAuthorityAndTheTokens()
    {
        QTemporaryDir profile;
        const QString before = QDir::currentPath();
        // The current folder belongs to the whole process, so it has to be put back however this
        // test ends.
        QVERIFY(QDir::setCurrent(profile.path()));
        // Runs even when a failed QVERIFY returns early. Declared after profile, it acts first and
        // leaves the temporary folder before that is removed.
        const auto restoreFolder = qScopeGuard([&] { QDir::setCurrent(before); });
        // Both runs start through this, so they share one certificate folder and one token file.
        // Both are set before start.
        const auto start = [](SandboxWebApi& api) {
            // A relative folder, as a relative profile gives.
            api.setCertificateFolder(u"webapi"_s);
            api.setTokenFile(u"webapi/tokens.json"_s);
            return api.start(QHostAddress(QHostAddress::LocalHost), 0,
                             SandboxWebApiFixture::seedFile());
        };

        QByteArray token;
        QList<QSslCertificate> authority;
        {
            // The block ends the first run: its API is destroyed here, before the second one
            // starts on the same files.
            SandboxWebApi first;
            QVERIFY2(start(first), qPrintable(first.errorString()));
            // The folder was given as "webapi", yet the path handed out must be absolute, or it
            // would point elsewhere once the current folder changes.
            QVERIFY(QFileInfo(first.caCertificateFile()).isAbsolute());
            authority = QSslCertificate::fromPath(first.caCertificateFile());
            Client client(first);
            token = client.signIn(SandboxWebApiFixture::PRIMARY_USERNAME,
                                  SandboxWebApiFixture::PRIMARY_PASSWORD);
            QVERIFY(!token.isEmpty());
        }
        {
            QFile kept(u"webapi/tokens.json"_s);
            QVERIFY(kept.open(QIODevice::ReadOnly));
            // The token is searched for as it was sent. Found in the file, it would let anyone who
            // can read that file sign requests with it.
            QVERIFY2(!kept.readAll().contains(token), "only digests of tokens are kept");
        }

        SandboxWebApi second;
        QVERIFY2(start(second), qPrintable(second.errorString()));
        QCOMPARE(QSslCertificate::fromPath(second.caCertificateFile()), authority);
        Client client(second); // trusts the same authority the first run made
        // The second API never issued this token, so accepting it shows that the file was read
        // back. The forged one after it shows that tokens are still checked.
        QCOMPARE(client.get(u"/user/"_s + SandboxWebApiFixture::PRIMARY_ID, token).status, 200);
        QCOMPARE(client.get(u"/user/"_s + SandboxWebApiFixture::PRIMARY_ID, "forged").status, 401);
    }

    // Each row expects its own reason. The first seed, "{}", lacks the lists as well, but the
    // address must be the fault that is reported. In "no lists", "users" is there but is an
    // object, not an array.
    void badStartsSayWhy_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QByteArray>("seed");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not loopback") << u"0.0.0.0"_s << "{}"_ba << u"loopback"_s;
        QTest::newRow("not JSON") << u"127.0.0.1"_s << "{"_ba << u"not JSON"_s;
        QTest::newRow("no lists") << u"127.0.0.1"_s << "{\"users\":{}}"_ba << u"\"users\""_s;
        QTest::newRow("user without Id")
            << u"127.0.0.1"_s << "{\"users\":[{\"Role\":\"User\"}],\"regions\":[]}"_ba
            << u"\"Id\""_s;
        QTest::newRow("two users, one Id")
            << u"127.0.0.1"_s
            << "{\"users\":[{\"Id\":\"a\",\"Role\":\"U\"},{\"Id\":\"a\",\"Role\":\"U\"}],"
               "\"regions\":[]}"_ba
            << u"two users"_s;
    }

    void badStartsSayWhy()
    {
        QFETCH(QString, address);
        QFETCH(QByteArray, seed);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QFile file(dir.filePath(u"seed.json"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(seed);
        // Closing writes out what is still buffered; start opens the file by name and could
        // otherwise find it empty.
        file.close();
        SandboxWebApi api;
        QVERIFY(!api.start(QHostAddress(address), 0, file.fileName()));
        QVERIFY2(api.errorString().contains(reason), qPrintable(api.errorString()));
        // A refused start must not leave a port open.
        QVERIFY(!api.isListening());
    }
};

QTEST_GUILESS_MAIN(TestSandboxWebApi)
#include "tst_sandboxwebapi.moc"
