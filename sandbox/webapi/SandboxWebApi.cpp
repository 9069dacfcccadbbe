/*
 * Answers HTTPS requests from a seed of accounts and regions, and lets a test disturb those
 * answers. A request is decoded into plain fields, then takes a scripted answer, a forced sign-in
 * failure or the routed result, and that answer is sent at once, after a delay, or when released
 * by hand. Seed, tokens and session logs are shared by the request handlers, which rely on start
 * having loaded the seed before the server exists. Starting again stops the running server first
 * and clears the logs and request history.
 */
#include "SandboxWebApi.h"

#include "WebApiCertificates.h"
#include "WebApiForm.h"
#include "WebApiHttpServer.h"

#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <map>

using namespace Qt::Literals::StringLiterals;

// Method and path and status only: bodies, queries and headers carry passwords and tokens.
Q_LOGGING_CATEGORY(lcSandboxWebApi, "tessavo.sandbox.webapi")

struct SandboxWebApi::HeldAnswer
{
    // Becomes null by itself when the socket is destroyed, so an answer that waited can tell that
    // its client is gone.
    QPointer<QTcpSocket> socket;
    std::unique_ptr<QHttpServerResponder> responder;
    Answer answer;
};

namespace {

// Qt's HTTP server prints whole requests, headers included, in its debug output; that would
// put bearer tokens into the log, so its debug output stays off.
void keepServerDebugOff()
{
    // The filter is a plain function pointer and cannot capture, so the earlier filter has to live
    // in a static. Installing twice would store this filter as its own predecessor and make it
    // call itself without end, hence the flag.
    static QLoggingCategory::CategoryFilter previous = nullptr;
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // The earlier filter runs first, because it may enable the category again; switching debug off
    // afterwards has the last word. Comparing 13 characters matches the prefix, so categories
    // below "qt.httpserver" are covered too.
    previous = QLoggingCategory::installFilter([](QLoggingCategory* category) {
        if (previous)
            previous(category);
        if (qstrncmp(category->categoryName(), "qt.httpserver", 13) == 0)
            category->setEnabled(QtDebugMsg, false);
    });
}

QString methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return u"GET"_s;
    case QHttpServerRequest::Method::Post:
        return u"POST"_s;
    case QHttpServerRequest::Method::Put:
        return u"PUT"_s;
    case QHttpServerRequest::Method::Delete:
        return u"DELETE"_s;
    case QHttpServerRequest::Method::Head:
        return u"HEAD"_s;
    case QHttpServerRequest::Method::Options:
        return u"OPTIONS"_s;
    case QHttpServerRequest::Method::Patch:
        return u"PATCH"_s;
    default:
        return u"OTHER"_s;
    }
}

// Only codes that Qt's enum names can be sent; others become 500. A scripted 299, for example,
// reaches the client as 500, while the request history still records 299.
QHttpServerResponder::StatusCode statusCode(int status)
{
    const QMetaEnum codes = QMetaEnum::fromType<QHttpServerResponder::StatusCode>();
    if (codes.valueToKey(status) == nullptr)
        return QHttpServerResponder::StatusCode::InternalServerError;
    return static_cast<QHttpServerResponder::StatusCode>(status);
}

QString randomId()
{
    // Three 32-bit words are 12 bytes, which gives an id of 24 hex digits.
    quint32 words[3];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(words), sizeof(words)).toHex());
}

std::optional<QSslKey> readKey(const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray pem = in.readAll();
    // QSslKey must be told the algorithm and yields a null key when the PEM text does not fit it,
    // so each one is tried in turn. No passphrase is passed, so the key file must be unencrypted.
    for (QSsl::KeyAlgorithm algorithm : {QSsl::Ec, QSsl::Rsa, QSsl::Dsa}) {
        QSslKey key(pem, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!key.isNull())
            return key;
    }
    return std::nullopt;
}

// Events[0], Events[1], ... each the JSON text of one event object; indexes without gaps.
std::optional<QJsonArray> eventsOf(const WebApiRequest& request, QString* problem)
{
    static const QRegularExpression name(u"^Events\\[(\\d+)\\]$"_s);
    // Ordered by number, so the fields may arrive in any order and Events[10] follows Events[9].
    // When an index is sent twice, the later field wins.
    std::map<int, QJsonObject> byIndex;
    for (const auto& [field, value] : request.fields) {
        const auto match = name.match(field);
        if (!match.hasMatch())
            continue;
        const QJsonDocument doc = QJsonDocument::fromJson(value.toUtf8());
        if (!doc.isObject()) {
            *problem = field + u" is not a JSON object"_s;
            return std::nullopt;
        }
        byIndex[match.captured(1).toInt()] = doc.object();
    }
    QJsonArray events;
    int expected = 0;
    for (const auto& [index, event] : byIndex) {
        // With indexes 0 and 2, the second round compares 2 with 1 and has already raised expected
        // to 2, so the message subtracts one and names Events[1].
        if (index != expected++) {
            *problem = u"Events[%1] is missing"_s.arg(expected - 1);
            return std::nullopt;
        }
        events.append(event);
    }
    // A request without event fields gives an empty array, not a failure; an update relies on this
    // to leave the stored events alone.
    return events;
}

} // namespace

SandboxWebApi::SandboxWebApi(QObject* parent) : QObject(parent) {}

SandboxWebApi::~SandboxWebApi()
{
    stop();
}

// The host is remembered as well as applied, since each start loads a new seed that has to be
// given it again.
void SandboxWebApi::setMediaHost(const QString& host)
{
    _mediaHost = host;
    if (_seed)
        _seed->setRegionHostName(host);
}

// Everything that can fail without a socket is done first, and the server is created only once
// seed, tokens and certificates are ready. After a false return no server is left, so isListening
// is false.
bool SandboxWebApi::start(const QHostAddress& address, quint16 port, const QString& seedFile)
{
    stop();
    // A start is a fresh service: no logs, no history, no faults waiting.
    _error.clear();
    _sessionLogs.clear();
    _requests.clear();
    _scripted.clear();
    _failSignIns = 0;
    _holdCount = 0;
    if (!address.isLoopback()) {
        _error =
            u"the sandbox web API listens on loopback addresses only, not "_s + address.toString();
        return false;
    }
    _seed = WebApiSeed::load(seedFile, &_error);
    if (!_seed)
        return false;
    _seed->setRegionHostName(_mediaHost);

    // The stop above forgot the tokens in memory, so they have to be read again on each start.
    if (!_tokens.useFile(_tokenFile, &_error))
        return false;
    // Works on a copy: files set by the caller are used only when complete, and generated ones do
    // not overwrite that setting, so the next start chooses afresh.
    _activeTls = _tlsFiles;
    if (!_activeTls.isComplete()) {
        QString folder = _certificateFolder;
        if (folder.isEmpty()) {
            // Held as a member because QTemporaryDir deletes its folder when destroyed, and
            // clients still need the authority's certificate from it after start returns.
            _tempDir = std::make_unique<QTemporaryDir>();
            if (!_tempDir->isValid()) {
                _error = u"cannot create a temporary folder for the certificates"_s;
                return false;
            }
            folder = _tempDir->path();
        }
        auto generated = WebApiCertificates::prepare(folder, address, &_error);
        if (!generated)
            return false;
        _activeTls = *generated;
    }
    // The file may hold several certificates; all of them are presented as the chain, so the
    // server's own must come first.
    const auto certificates = QSslCertificate::fromPath(_activeTls.certificate, QSsl::Pem);
    const auto key = readKey(_activeTls.privateKey);
    if (certificates.isEmpty() || !key) {
        _error = u"cannot read the server certificate or its key"_s;
        return false;
    }

    // Has to happen before the server can receive and print its first request.
    keepServerDebugOff();
    _server = std::make_unique<WebApiHttpServer>([this](const QHttpServerRequest& request,
                                                        QTcpSocket* socket,
                                                        QHttpServerResponder&& responder) {
        handle(request, socket, std::move(responder));
    });
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(certificates);
    tls.setPrivateKey(*key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone); // clients show no certificate
    _server->sslSetup(tls);
    // The HTTP server keeps its reason to itself (it only logs it): a plain socket on the same
    // port tells it first.
    QString reason;
    // The probe lives only as long as this if statement, so the port is free again when the real
    // server binds it below. Port 0 is not probed, because the probe would merely be given some
    // other free port.
    if (QTcpServer probe; port != 0 && !probe.listen(address, port))
        reason = probe.errorString();
    _port = reason.isEmpty() ? _server->listen(address, port) : quint16(0);
    if (_port == 0) {
        if (reason.isEmpty())
            reason = u"the HTTP server cannot bind"_s;
        _error = u"cannot listen on %1:%2: %3"_s.arg(address.toString()).arg(port).arg(reason);
        _server.reset();
        return false;
    }
    _address = address;
    qCDebug(lcSandboxWebApi) << "web API on" << baseUrl().toString();
    return true;
}

// May be called when nothing runs, as start does. Session logs and received requests stay readable
// until the next start.
void SandboxWebApi::stop()
{
    // Kept responders point at the server's sockets: they go first.
    _held.clear();
    _server.reset();
    _port = 0;
    _tokens.forget();
}

QUrl SandboxWebApi::baseUrl() const
{
    QUrl url;
    url.setScheme(u"https"_s);
    url.setHost(_address.toString());
    url.setPort(_port);
    return url;
}

void SandboxWebApi::failNextSignIns(int count, int status)
{
    _failSignIns = count;
    _failSignInStatus = status;
}

// The content type follows the body: {"Data":1} goes out as JSON, while an HTML error page or an
// empty body is labelled text/html, as a gateway in front of a service might answer.
void SandboxWebApi::scriptNextAnswer(int status, const QByteArray& body)
{
    const bool json = !QJsonDocument::fromJson(body).isNull();
    _scripted.push_back({status, body, json ? "application/json" : "text/html"});
}

// Indexes close up after each release: with three answers kept, releasing 0 twice sends the first
// and then the second. The answer leaves the queue before it is sent. True means it was released,
// even if the client had gone and nothing was written.
bool SandboxWebApi::releaseHeldAnswer(int index)
{
    if (index < 0 || index >= heldAnswerCount())
        return false;
    std::unique_ptr<HeldAnswer> held = std::move(_held[static_cast<size_t>(index)]);
    _held.erase(_held.begin() + index);
    send(*held);
    return true;
}

void SandboxWebApi::releaseHeldAnswers()
{
    while (!_held.empty())
        releaseHeldAnswer(0);
}

QString SandboxWebApi::faultText() const
{
    return u"web API: %1 sign-ins to fail with %2, %3 scripted answers, answers wait %4 ms, "
           u"%5 answers to keep back, %6 kept back"_s.arg(_failSignIns)
               .arg(_failSignInStatus)
               .arg(_scripted.size())
               .arg(_delayMs)
               .arg(_holdCount)
               .arg(_held.size());
}

std::optional<QJsonObject> SandboxWebApi::sessionLog(const QString& id) const
{
    for (const QJsonObject& log : _sessionLogs) {
        if (log.value(u"Id"_s).toString() == id)
            return log;
    }
    return std::nullopt;
}

void SandboxWebApi::handle(const QHttpServerRequest& request, QTcpSocket* socket,
                           QHttpServerResponder&& responder)
{
    WebApiRequest received;
    received.method = methodName(request.method());
    const QString encodedPath = request.url().path(QUrl::FullyEncoded);
    // Split while still encoded, so that an escaped slash stays inside its segment: /user/a%2Fb
    // gives "user" and "a/b". Empty segments are dropped, which makes //auth/signin/ the same path
    // as /auth/signin.
    for (const QString& segment : encodedPath.split(u'/', Qt::SkipEmptyParts))
        received.segments << QUrl::fromPercentEncoding(segment.toLatin1());
    received.path = u"/"_s + received.segments.join(u'/');
    // A GET carries its fields in the query, other methods in the body; from here on the handlers
    // need not know which.
    received.fields = WebApiForm::decode(request.method() == QHttpServerRequest::Method::Get
                                             ? request.url().query(QUrl::FullyEncoded).toLatin1()
                                             : request.body());
    received.authorization = QString::fromLatin1(request.value("Authorization"));

    Answer answer;
    const bool isSignIn = received.path == u"/auth/signin"_s;
    // A scripted answer replaces the routed one entirely: no token is issued, no session log
    // changes, and a pending sign-in failure is not used up.
    if (!_scripted.empty()) {
        answer = _scripted.front();
        _scripted.pop_front();
    } else if (isSignIn && _failSignIns > 0) {
        --_failSignIns;
        answer = error(_failSignInStatus, u"Bad gateway"_s);
    } else {
        answer = this->answer(received);
    }
    received.status = answer.status;
    qCDebug(lcSandboxWebApi).noquote() << received.method << received.path << "->" << answer.status;

    auto held = std::make_unique<HeldAnswer>();
    held->socket = socket;
    // The responder must outlive this call when the answer is held or delayed, so it moves to the
    // heap together with its answer.
    held->responder = std::make_unique<QHttpServerResponder>(std::move(responder));
    held->answer = std::move(answer);

    _requests.append(std::move(received));
    const int index = static_cast<int>(_requests.size()) - 1;

    // Holding comes before the delay: a kept answer goes out as soon as it is released, without
    // waiting the delay as well.
    if (_holdCount > 0) {
        --_holdCount;
        _held.push_back(std::move(held));
    } else if (_delayMs > 0) {
        // A lambda holding a unique_ptr could not be copied, so ownership passes to a shared_ptr.
        // With this object as context the timer does not fire after its destruction, and the check
        // for a server drops answers that come due after stop.
        auto shared = std::shared_ptr<HeldAnswer>(held.release());
        QTimer::singleShot(_delayMs, this, [this, shared] {
            if (_server)
                send(*shared);
        });
    } else {
        send(*held);
    }
    // Emitted last, so a slot already finds the request in the history and can release its answer
    // if that was kept.
    emit requestReceived(index);
}

void SandboxWebApi::send(HeldAnswer& held)
{
    // The client may have gone while the answer waited.
    if (!held.socket || held.socket->state() != QAbstractSocket::ConnectedState)
        return;
    held.responder->write(held.answer.body, {{"Content-Type", held.answer.contentType}},
                          statusCode(held.answer.status));
}

// Routes by segments and method. The two auth routes come before the token check, since a sign-in
// has no token yet and the refresh checks its own. Elsewhere a missing token wins over an unknown
// path: GET /nothing is 401 without a token and 404 with a valid one. A known path with the wrong
// method is also 404.
SandboxWebApi::Answer SandboxWebApi::answer(const WebApiRequest& request)
{
    const QStringList& s = request.segments;
    const bool get = request.method == u"GET"_s;
    const bool post = request.method == u"POST"_s;
    // value(0) gives an empty string for the root path, where indexing the empty list would be out
    // of range.
    if (s.value(0) == u"auth"_s && s.size() == 2) {
        if (s[1] == u"signin"_s && post)
            return signIn(request);
        if (s[1] == u"refresh_token"_s && get)
            return refreshToken(request);
    }
    if (_refuseTokens || !bearerUser(request))
        return error(401, u"Unauthorized"_s);
    if (s.value(0) == u"user"_s && get && (s.size() == 1 || s.size() == 2))
        return findUser(request);
    if (s.value(0) == u"region"_s && get && s.size() == 2)
        return findRegion(request);
    if (s.value(0) == u"sessionlog"_s && post && s.size() == 1)
        return createSessionLog(request);
    if (s.value(0) == u"sessionlog"_s && post && s.size() == 2)
        return updateSessionLog(request);
    return error(404, u"Not found"_s);
}

std::optional<QString> SandboxWebApi::userNameWithImage(const QString& fileName) const
{
    // Can be asked before the first start, when no seed is loaded yet; the answer is then none.
    const auto user = _seed ? _seed->userWithImage(fileName) : std::nullopt;
    if (!user)
        return std::nullopt;
    return user->value(u"Name"_s).toString();
}

SandboxWebApi::Answer SandboxWebApi::signIn(const WebApiRequest& request)
{
    const auto user = _seed->signIn(request.field(u"Identifier"_s), request.field(u"Password"_s));
    if (!user)
        return error(401, u"Wrong user name or password"_s);
    const QString token = _tokens.issue(user->value(u"Id"_s).toString());
    return data(QJsonObject{{u"Token"_s, token}, {u"User"_s, *user}});
}

SandboxWebApi::Answer SandboxWebApi::refreshToken(const WebApiRequest& request)
{
    const auto userId = bearerUser(request);
    const QString token = request.field(u"Token"_s);
    // The header's token and the field's token must belong to the same user but need not be the
    // same token. The test for an empty userId is needed because two empty optionals compare
    // equal, which would let two unknown tokens pass.
    if (!userId || _tokens.userOf(token) != userId)
        return error(401, u"Unauthorized"_s);
    // The old token stays valid: requests sent with it may still be on their way.
    return data(QJsonObject{{u"Token"_s, _tokens.issue(*userId)}});
}

SandboxWebApi::Answer SandboxWebApi::findUser(const WebApiRequest& request)
{
    if (request.segments.size() == 2) {
        const auto user = _seed->user(request.segments[1]);
        if (!user)
            return error(404, u"No such user"_s);
        return data(*user);
    }
    // A missing "where" is empty text, which does not parse to an object and so gives 400; {} is
    // accepted and passed on as a filter without conditions.
    const QJsonDocument where = QJsonDocument::fromJson(request.field(u"where"_s).toUtf8());
    if (!where.isObject())
        return error(400, u"\"where\" must be a JSON object"_s);
    return data(_seed->users(where.object()));
}

SandboxWebApi::Answer SandboxWebApi::findRegion(const WebApiRequest& request)
{
    const auto region = _seed->region(request.segments[1]);
    if (!region)
        return error(404, u"No such region"_s);
    return data(*region);
}

// All checks run before anything is stored, so a refused request leaves no log. A repeated create
// passes through the same checks before its key is looked up.
SandboxWebApi::Answer SandboxWebApi::createSessionLog(const WebApiRequest& request)
{
    const QString user = request.field(u"User"_s);
    const QString client = request.field(u"Client"_s);
    if (!_seed->user(user))
        return error(400, u"\"User\" names no user"_s);
    if (!_seed->user(client))
        return error(400, u"\"Client\" names no user"_s);
    QString problem;
    const auto events = eventsOf(request, &problem);
    if (!events)
        return error(400, problem);
    // A create sent again under the same key, its first answer lost, gets the log it made.
    const QString key = request.field(u"Key"_s);
    if (key.size() > MAX_KEY_LENGTH)
        return error(400, u"\"Key\" is longer than %1 characters"_s.arg(MAX_KEY_LENGTH));
    if (!key.isEmpty()) {
        // A repeat gets the log as it stands now, including later updates; the events sent with
        // the repeat are not stored. Reading through as_const keeps the list from detaching.
        for (const QJsonObject& made : std::as_const(_sessionLogs)) {
            if (made.value(u"Key"_s).toString() != key)
                continue;
            if (made.value(u"User"_s).toString() != user ||
                made.value(u"Client"_s).toString() != client)
                return error(409, u"\"Key\" names another user's session log"_s);
            return data(made);
        }
    }
    QJsonObject log{{u"Id"_s, randomId()},
                    {u"User"_s, user},
                    {u"Client"_s, client},
                    {u"Events"_s, *events},
                    {u"Closed"_s, false}};
    if (!key.isEmpty())
        log.insert(u"Key"_s, key);
    _sessionLogs.append(log);
    return data(log);
}

SandboxWebApi::Answer SandboxWebApi::updateSessionLog(const WebApiRequest& request)
{
    // Iterates by reference, so the inserts below change the stored log itself.
    for (QJsonObject& log : _sessionLogs) {
        if (log.value(u"Id"_s).toString() != request.segments[1])
            continue;
        QString problem;
        const auto events = eventsOf(request, &problem);
        if (!events)
            return error(400, problem);
        // Checked before either insert, so a bad "Closed" value leaves the log's events as they
        // were too.
        if (request.hasField(u"Closed"_s)) {
            const QString closed = request.field(u"Closed"_s);
            if (closed != u"true"_s && closed != u"false"_s)
                return error(400, u"\"Closed\" must be true or false"_s);
            log.insert(u"Closed"_s, closed == u"true"_s);
        }
        // Sent events replace the whole stored list rather than extend it: a log with three events
        // that is sent only Events[0] ends up with one. Without events the old list stays, so a
        // log can be closed by "Closed" alone.
        if (!events->isEmpty())
            log.insert(u"Events"_s, *events);
        return data(log);
    }
    return error(404, u"No such session log"_s);
}

std::optional<QString> SandboxWebApi::bearerUser(const WebApiRequest& request) const
{
    static const QString prefix = u"Bearer "_s;
    // The scheme is matched exactly, including case and the single space; what follows is looked
    // up as the token.
    if (!request.authorization.startsWith(prefix))
        return std::nullopt;
    return _tokens.userOf(request.authorization.mid(prefix.size()));
}

SandboxWebApi::Answer SandboxWebApi::data(const QJsonValue& value)
{
    // Successful results are wrapped in "Data" and failures in "Error"; both leave the content
    // type at its JSON default.
    return {200, QJsonDocument(QJsonObject{{u"Data"_s, value}}).toJson(QJsonDocument::Compact)};
}

SandboxWebApi::Answer SandboxWebApi::error(int status, const QString& message)
{
    return {status,
            QJsonDocument(QJsonObject{{u"Error"_s, message}}).toJson(QJsonDocument::Compact)};
}
