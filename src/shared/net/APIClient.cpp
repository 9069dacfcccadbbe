/*
 * Sends web API requests and reports their outcomes as events that carry the request's handle. A
 * call goes through send() and transmit() to the network; onFinished() then sorts the reply and
 * hands it to complete() or fail(), which raise the event. A token found in an answer goes out
 * with later requests until logout, and a timer renews it. A data request refused with 401 can be
 * held back while a new sign-in runs, then sent once more under its old handle. One client is
 * current at a time; a replaced one stays silent and deletes itself after its last reply.
 */
#include "APIClient.h"

#include "platform/net/TrustedAuthorities.h"
#include "platform/time/Clock.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>

#include <algorithm>
#include <stdexcept>
#include <utility>

using namespace Qt::Literals::StringLiterals;

// Method and path only: queries and bodies carry passwords and tokens.
Q_LOGGING_CATEGORY(lcAPIClient, "tessavo.webapi")

namespace {

APIClient* s_instance = nullptr;
// Set by make() until the constructor has checked it; the constructor throws without it, so a
// client can be built only through make().
bool s_making = false;

QByteArray jsonText(const QJsonValue& value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // A scalar is written as the one element of a list, without the brackets.
    const QByteArray list = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return list.mid(1, list.size() - 2);
}

// The shortest decimal form, never an exponent: 100000, not 1e+05.
QByteArray numberText(double number)
{
    return QByteArray::number(number, 'f', QLocale::FloatingPointShortest);
}

// Texts and numbers as they are, lists one pair per element ("Events[0]", ...) with the
// element's JSON text, everything else as its JSON text.
QByteArray formEncode(const QJsonObject& params)
{
    // For example, {"Id": 7, "On": true, "Tags": ["a"]} becomes Id=7&On=true&Tags%5B0%5D=%22a%22.
    // The pairs come in key order, as QJsonObject keeps them.
    QByteArray form;
    const auto add = [&form](const QString& name, const QByteArray& value) {
        if (!form.isEmpty())
            form += '&';
        form += name.toUtf8().toPercentEncoding() + '=' + value.toPercentEncoding();
    };
    for (auto it = params.begin(); it != params.end(); ++it) {
        const QJsonValue value = it.value();
        if (value.isString()) {
            add(it.key(), value.toString().toUtf8());
        } else if (value.isDouble()) {
            add(it.key(), numberText(value.toDouble()));
        } else if (value.isArray()) {
            const QJsonArray list = value.toArray();
            // An empty list adds no pair, so its name does not appear in the form.
            for (qsizetype i = 0; i < list.size(); ++i)
                add(it.key() + u'[' + QString::number(i) + u']', jsonText(list.at(i)));
        } else {
            add(it.key(), jsonText(value));
        }
    }
    return form;
}

// Not null, false, 0 or an empty text.
bool holdsValue(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return false;
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double:
        return value.toDouble() != 0;
    case QJsonValue::String:
        return !value.toString().isEmpty();
    // Objects and lists count even when empty: "Data": [] reaches the listener as an empty list,
    // while "Data": 0 makes complete() pass on the whole answer.
    default:
        return true;
    }
}

QString completionType(APIClientRequest::Operation operation)
{
    switch (operation) {
    case APIClientRequest::Operation::Login:
        return APIClientEvent::LOGIN_COMPLETED;
    case APIClientRequest::Operation::Find:
        return APIClientEvent::FIND_COMPLETED;
    case APIClientRequest::Operation::Create:
        return APIClientEvent::CREATE_COMPLETED;
    case APIClientRequest::Operation::Update:
        return APIClientEvent::UPDATE_COMPLETED;
    // Has no event type; complete() returns before it would ask for one.
    case APIClientRequest::Operation::RefreshToken:
        break;
    }
    return {};
}

} // namespace

APIClient& APIClient::configure(Clock& clock, const APIClientSettings& settings)
{
    APIClient* previous = s_instance;
    // Made before the old client is retired, so if this throws, the old one stays current and
    // working.
    s_instance = make(clock, settings);
    if (previous)
        previous->retire();
    static bool routineAdded = false;
    // Without an application object the routine is left for a later configure() to add.
    if (!routineAdded && QCoreApplication::instance()) {
        // The network layer must go before the application object does.
        qAddPostRoutine(&APIClient::releaseInstance);
        routineAdded = true;
    }
    return *s_instance;
}

APIClient& APIClient::getInstance()
{
    if (!s_instance)
        throw std::logic_error("APIClient::getInstance() before APIClient::configure()");
    return *s_instance;
}

void APIClient::releaseInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

APIClient* APIClient::make(Clock& clock, const APIClientSettings& settings)
{
    s_making = true;
    try {
        auto* client = new APIClient(clock, settings);
        s_making = false;
        return client;
    } catch (...) {
        // Needed when the throw comes before the constructor has cleared the flag, for example
        // when memory runs out.
        s_making = false;
        throw;
    }
}

APIClient::APIClient(Clock& clock, APIClientSettings settings)
    : _clock(clock), _settings(std::move(settings))
{
    if (!s_making)
        throw std::logic_error(SINGLETON_ERROR.toStdString());
    s_making = false;

    _sslConfiguration = QSslConfiguration::defaultConfiguration();
    _sslConfiguration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!_settings.caCertificateFile.isEmpty()) {
        const auto authorities = QSslCertificate::fromPath(
            _settings.caCertificateFile, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
        if (authorities.isEmpty()) {
            qCWarning(lcAPIClient)
                << "no certificate in the web API's CA file" << _settings.caCertificateFile;
        } else {
            // Held until the first transmit(), which joins them with the system's list and empties
            // this, so the join is done once.
            _extraAuthorities = authorities;
            TrustedAuthorities::preload();
        }
    }

    _tmrRefreshToken = _clock.createTimer(REFRESH_TOKEN_INTERVAL_MS, true);
    _tmrRefreshToken->setCallback([this] { refreshToken(); });
}

APIClient::~APIClient()
{
    // A replaced client is destroyed after its successor took over and must leave the pointer to
    // that one alone.
    if (s_instance == this)
        s_instance = nullptr;
    // Replies still under way finish without us.
    _network.disconnect(this);
    // QObject itself would break these connections only after this class's members are gone, too
    // late for a reply that finishes in between.
    for (QNetworkReply* reply : _network.findChildren<QNetworkReply*>())
        reply->disconnect(this);
}

APIRequestHandle APIClient::login(const QString& strUsername, const QString& strPassword)
{
    return send(Operation::Login, true, u"auth"_s, u"signin"_s,
                {{u"Identifier"_s, strUsername}, {u"Password"_s, strPassword}});
}

APIRequestHandle APIClient::findOne(const QString& strModel, const QString& strIdentifier)
{
    return send(Operation::Find, false, strModel, strIdentifier, {});
}

// The condition travels as JSON text in the query: model User with {"Name": "x"} asks for
// /User?where=%7B%22Name%22%3A%22x%22%7D.
APIRequestHandle APIClient::findWhere(const QString& strModel, const QJsonObject& objWhereParams)
{
    return send(Operation::Find, false, strModel, {}, {{u"where"_s, objWhereParams}});
}

APIRequestHandle APIClient::create(const QString& strModel, const QJsonObject& objParams)
{
    return send(Operation::Create, true, strModel, {}, objParams);
}

APIRequestHandle APIClient::update(const QString& strModel, const QString& strIdentifier,
                                   const QJsonObject& objParams)
{
    return send(Operation::Update, true, strModel, strIdentifier, objParams);
}

// Forgets the account and puts a new client with the same settings in this one's place. Callers
// must then ask getInstance() again and add their listeners anew; requests still under way end
// without an event.
void APIClient::logout()
{
    _credentials.reset();
    _strToken.reset();
    _tmrRefreshToken->stop();
    removeEventListeners();
    if (s_instance != this)
        return; // an instance already replaced
    s_instance = make(_clock, _settings);
    retire();
}

void APIClient::retire()
{
    _retired = true;
    _credentials.reset();
    _strToken.reset();
    _tmrRefreshToken->stop();
    removeEventListeners();
    // With replies still out, onFinished() deletes the client after the last of them instead.
    if (_pool.active().isEmpty())
        deleteLater();
}

APIRequestHandle APIClient::send(Operation operation, bool post, const QString& model,
                                 const QString& idOrAction, const QJsonObject& params)
{
    const APIRequestHandle handle = ++_lastHandle;
    const Outgoing outgoing{operation, post, model, idOrAction, params};
    // Apart from send(), because complete() transmits a refused request again under the handle its
    // caller already waits on.
    transmit(handle, outgoing);
    return handle;
}

void APIClient::transmit(APIRequestHandle handle, const Outgoing& outgoing)
{
    const bool post = outgoing.post;
    // A base path written /api or /api/ gives the same address, and an id such as a/b stays one
    // segment, a%2Fb.
    QByteArray address = _settings.baseUrl.toEncoded(QUrl::StripTrailingSlash);
    address += '/' + QUrl::toPercentEncoding(outgoing.model);
    if (!outgoing.idOrAction.isEmpty())
        address += '/' + QUrl::toPercentEncoding(outgoing.idOrAction);
    const QByteArray form = formEncode(outgoing.params);
    if (!post && !form.isEmpty())
        address += '?' + form;
    QNetworkRequest request(QUrl::fromEncoded(address, QUrl::StrictMode));
    // The system's authorities stay trusted; setting a list turns off their loading.
    if (!_extraAuthorities.isEmpty())
        _sslConfiguration.setCaCertificates(TrustedAuthorities::system() +
                                            std::exchange(_extraAuthorities, {}));
    request.setSslConfiguration(_sslConfiguration);
    // A redirect is an answer like any other status; the token never follows it elsewhere.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // Read at each transmission, so a request sent again after a new sign-in carries the new token
    // and not the refused one.
    if (_strToken)
        request.setRawHeader("Authorization", "Bearer " + _strToken->toUtf8());

    if (!_settings.isSafe()) {
        qCWarning(lcAPIClient).noquote()
            << "not sent: the web API address must be https unless it is on this machine:"
            << _settings.baseUrl.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
        return; // never completes, like a request that could not be sent
    }
    // Kept until onFinished() takes it: sending again after a 401 needs the parameters, and a
    // login that succeeds takes the credentials from them.
    _outgoing.insert(handle, outgoing);
    APIClientRequest* loader = _pool.getLoader();
    QNetworkReply* reply = nullptr;
    if (post) {
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          u"application/x-www-form-urlencoded"_s);
        reply = _network.post(request, form);
    } else {
        reply = _network.get(request);
    }
    loader->begin(reply, handle, outgoing.operation);
    qCDebug(lcAPIClient).noquote() << (post ? "POST" : "GET") << request.url().path();
    // A web API that stalls or trickles must not hold the caller: one deadline for the whole
    // answer. The call goes with the reply.
    _clock.callLater(_settings.requestTimeoutMs, reply, [loader, reply] {
        // Loaders are reused, so by now this one may serve another reply, which the old deadline
        // must not abort.
        if (!loader->isServing(reply))
            return;
        // The flag must be set before abort(), which emits finished() itself and so brings
        // onFinished() to read it.
        loader->setTimedOut();
        reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this,
            [this, loader, reply] { onFinished(loader, reply); });
    // Only logs. The errors are not ignored, so the connection fails and onFinished() reports the
    // request with status 0.
    connect(reply, &QNetworkReply::sslErrors, this, [](const QList<QSslError>& errors) {
        for (const QSslError& error : errors)
            qCWarning(lcAPIClient) << "web API certificate refused:" << error.errorString();
    });
}

// Takes everything it needs from the reply and the loader, gives the loader back, and only then
// decides. The order of the checks matters: retired client, deadline, 401, other statuses, broken
// transfer, and last the good answer.
void APIClient::onFinished(APIClientRequest* loader, QNetworkReply* reply)
{
    reply->deleteLater();
    if (!loader->isServing(reply))
        return;
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // 0 stands for no HTTP answer at all; the checks below and the "failed" event rely on it.
    const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
    const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    const bool transportError = reply->error() != QNetworkReply::NoError;
    // An aborted reply (the deadline) is closed and has nothing to read.
    const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
    const APIRequestHandle handle = loader->handle();
    const Operation operation = loader->operation();
    const bool timedOut = loader->timedOut();
    const Outgoing outgoing = _outgoing.take(handle);

    // The object goes back first, so a request sent from a listener may reuse it.
    loader->end();
    _pool.release(loader);

    // Nobody listens to a replaced client any more, so the answer is dropped, a token in it
    // included; the last reply also ends the client.
    if (_retired) {
        if (_pool.active().isEmpty())
            deleteLater();
        return;
    }
    // Comes before the status checks, since a reply may have brought its 200 header and then
    // stalled; it is still reported with status 0. A timeout of 1500 ms reads "within 1.5 s".
    if (timedOut) {
        const QString reason =
            u"no whole answer within %1 s"_s.arg(_settings.requestTimeoutMs / 1000.0);
        qCWarning(lcAPIClient).noquote() << u"the web API at %1 gave %2: %3 %4"_s.arg(
            reply->url().host(), reason, outgoing.post ? u"POST"_s : u"GET"_s, reply->url().path());
        fail(handle, 0, reason);
        return;
    }
    // When a sign-in has started, the request is still open and its caller hears nothing yet.
    if (status == 401 && signInAgain(handle, outgoing))
        return;
    // The one repeat is used up: later sign-ins are put off, and the request goes on to fail with
    // 401 just below.
    if (status == 401 && outgoing.signedInAgain)
        pauseSigningInAgain(outgoing, u"the new token is refused too"_s);
    // Only 200 goes on; a 204 or 302 fails with its own status. Qt also sets an error for statuses
    // such as 404, so testing the status first keeps them from being reported as a lost
    // connection.
    if (status != 0 && status != 200) {
        qCDebug(lcAPIClient).noquote() << reply->url().path() << "answered" << status;
        fail(handle, status, reason);
        return;
    }
    // No answer at all (refused, closed, timed out, certificate refused) or a cut transfer.
    if (status == 0 || transportError) {
        // Names the host and the setting only; the path and query may carry a token.
        const QUrl url = reply->url();
        qCWarning(lcAPIClient).noquote()
            << u"cannot connect to the web API at %1:%2: %3 (the setting apiBase names it)"_s
                   .arg(url.host())
                   .arg(url.port(443))
                   .arg(reply->errorString());
        // A transfer cut after its header still carries status 200 here, so listeners can't take
        // 200 in a "failed" for success.
        fail(handle, status, reply->errorString());
        return;
    }
    complete(operation, handle, outgoing, body);
}

// Starts a sign-in with the kept credentials on behalf of a refused request and returns true, or
// returns false when the request must fail now. The copy it stores is what complete() sends again.
bool APIClient::signInAgain(APIRequestHandle handle, Outgoing outgoing)
{
    // Logins and token refreshes are left out; otherwise a refused sign-in would start the next
    // one without end.
    const bool asksData = outgoing.operation == Operation::Find ||
                          outgoing.operation == Operation::Create ||
                          outgoing.operation == Operation::Update;
    if (!asksData || outgoing.signedInAgain || !_credentials)
        return false;
    // Within the pause set by pauseSigningInAgain() a 401 goes straight to the caller, so wrong
    // credentials are not sent over and over.
    if (_clock.monotonicMs() < _signInAgainFrom)
        return false;
    qCDebug(lcAPIClient) << "token refused: signing in again";
    // Marks the copy that is sent again, so a second 401 ends the matter instead of starting
    // another round.
    outgoing.signedInAgain = true;
    const APIRequestHandle signIn =
        send(Operation::Login, true, u"auth"_s, u"signin"_s,
             {{u"Identifier"_s, _credentials->first}, {u"Password"_s, _credentials->second}});
    // Keyed by the sign-in's handle, by which complete() and fail() recognise it and find the
    // waiting request. The reply finishes through the event loop, so inserting after send() is in
    // time.
    _signInsFor.insert(signIn, {handle, outgoing});
    return true;
}

void APIClient::pauseSigningInAgain(const Outgoing& outgoing, const QString& why)
{
    // Requests refused together make one pause, not one each.
    if (_clock.monotonicMs() < _signInAgainFrom)
        return;
    // 0 means that a data request has succeeded since the last pause, or that there was none. With
    // a first pause of P, failures in a row wait P, 2P, 4P and so on up to the longest.
    _signInAgainPauseMs = _signInAgainPauseMs == 0
                              ? SIGN_IN_AGAIN_FIRST_PAUSE_MS
                              : std::min(2 * _signInAgainPauseMs, SIGN_IN_AGAIN_LONGEST_PAUSE_MS);
    _signInAgainFrom = _clock.monotonicMs() + _signInAgainPauseMs;
    // The model only: an id may follow, parameters never.
    qCWarning(lcAPIClient).noquote()
        << u"the web API refuses %1 %2 (401) after signing in again: %3; not signing in again "
           u"for %4 s"_s.arg(outgoing.post ? u"POST"_s : u"GET"_s, u'/' + outgoing.model, why)
               .arg(_signInAgainPauseMs / 1000);
}

void APIClient::fail(APIRequestHandle handle, int status, const QString& reason)
{
    // A sign-in made again that fails: the request it was for fails as it was answered.
    if (const auto again = _signInsFor.constFind(handle); again != _signInsFor.constEnd()) {
        // Copied out, and the pause made, before the erase below, which ends the entry that again
        // points to.
        const APIRequestHandle original = again->first;
        pauseSigningInAgain(again->second, u"signing in failed: "_s + reason);
        _signInsFor.erase(again);
        // The caller sees the 401 its own request got, even when the sign-in failed otherwise, say
        // with 0 at the deadline. The original handle is no sign-in's, so this second call goes on
        // to the dispatch.
        fail(original, 401, u"signed in again: "_s + reason);
        return;
    }
    // Nothing of the client is used after the dispatch, since a listener may log out and so retire
    // it.
    dispatchEvent(APIClientEvent(APIClientEvent::FAILED, handle,
                                 QJsonObject{{u"status"_s, status}, {u"statusText"_s, reason}},
                                 status));
}

void APIClient::complete(Operation operation, APIRequestHandle handle, const Outgoing& outgoing,
                         const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || doc.isNull()) {
        qCDebug(lcAPIClient) << "web API answer is not JSON";
        // The web API did answer, so the "failed" event has status 200 and only its text tells
        // what was wrong.
        fail(handle, 200, u"answer is not JSON"_s);
        return;
    }
    const QJsonValue answer = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    const QJsonValue data = doc.isObject() ? doc.object().value(u"Data"_s) : QJsonValue();

    const QJsonValue token = data.toObject().value(u"Token"_s);
    const bool tokenGiven = data.isObject() && token.isString() && !token.toString().isEmpty();
    // Any answer may bring a token, not just a login's; this is also how a refresh takes effect.
    // An empty or non-text token leaves the old one in place.
    if (tokenGiven) {
        _strToken = token.toString();
        _tmrRefreshToken->start(); // no restart when a later answer brings a new token
    }
    if (const auto again = _signInsFor.constFind(handle); again != _signInsFor.constEnd()) {
        // Taken as copies, because the entry is erased before they are used.
        const auto [original, request] = *again;
        _signInsFor.erase(again);
        if (tokenGiven) {
            // The new token is already stored above, so this transmission carries it. The sign-in
            // raises no event of its own; the caller gets only the answer to its original request.
            transmit(original, request);
        } else {
            pauseSigningInAgain(request, u"the sign-in gave no token"_s);
            fail(original, 401, u"signed in again without a token"_s);
        }
        return;
    }
    // The web API answers again: a later refused token may sign in again at once.
    if (operation != Operation::Login && operation != Operation::RefreshToken) {
        _signInAgainPauseMs = 0;
        _signInAgainFrom = 0;
    }
    // Kept only once a token proves them right, so signing in again never uses a name and password
    // that were refused.
    if (operation == Operation::Login && tokenGiven)
        _credentials = {outgoing.params.value(u"Identifier"_s).toString(),
                        outgoing.params.value(u"Password"_s).toString()};
    // The token was stored above, and no caller asked for this request, so there is nothing to
    // report.
    if (operation == Operation::RefreshToken)
        return;
    dispatchEvent(
        APIClientEvent(completionType(operation), handle, holdsValue(data) ? data : answer));
}

// Called by the timer; does nothing without a token. The handle is dropped, so a refresh that
// fails raises "failed" under a handle no caller knows, and listeners must compare handles.
void APIClient::refreshToken()
{
    if (_strToken)
        send(Operation::RefreshToken, false, u"auth"_s, u"refresh_token"_s,
             {{u"Token"_s, *_strToken}});
}
