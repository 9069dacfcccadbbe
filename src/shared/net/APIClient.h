#pragma once

#include "APIClientSettings.h"
#include "RequestPool.h"
#include "shared/events/APIClientEvent.h"
#include "shared/interfaces/EventDispatcher.h"

#include <QHash>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <memory>
#include <optional>

class Clock;
class QNetworkReply;
class Timer;

// The one door to the service's web API. Every operation sends one HTTPS request and gives
// back its handle; the answer comes as an APIClientEvent carrying the same handle. The
// sign-in's bearer token goes with every later request and is renewed every six hours. A
// request answered 401 (a token the service no longer knows) signs in again once with the
// last sign-in's credentials and is sent again; if that fails, it is "failed" as before.
// Signing in again that does not help is not tried again for 30 s, then 60 s, ... up to
// 10 minutes, until a request is answered again.
class APIClient final : public QObject, public EventDispatcher
{
public:
    static inline const QString SINGLETON_ERROR =
        QStringLiteral("APIClient is a singleton and may only be accessed using getInstance()");
    static constexpr qint64 REFRESH_TOKEN_INTERVAL_MS = 21600000; // 6 hours
    static constexpr qint64 SIGN_IN_AGAIN_FIRST_PAUSE_MS = 30000;
    static constexpr qint64 SIGN_IN_AGAIN_LONGEST_PAUSE_MS = 600000;

    // Makes the instance with its clock and settings, replacing any earlier one as logout
    // does. The clock must outlive every instance.
    static APIClient& configure(Clock& clock, const APIClientSettings& settings);
    // The current instance; a programming error before configure.
    static APIClient& getInstance();
    // Destroys the current instance now (end of the run, tests). Not from its own listeners.
    static void releaseInstance();

    // Only configure and logout make instances; any other construction raises SINGLETON_ERROR.
    APIClient(Clock& clock, APIClientSettings settings);
    ~APIClient() override;

    APIRequestHandle login(const QString& strUsername, const QString& strPassword);
    APIRequestHandle findOne(const QString& strModel, const QString& strIdentifier);
    APIRequestHandle findWhere(const QString& strModel, const QJsonObject& objWhereParams);
    APIRequestHandle create(const QString& strModel, const QJsonObject& objParams);
    APIRequestHandle update(const QString& strModel, const QString& strIdentifier,
                            const QJsonObject& objParams);
    // Drops the token and replaces the instance with a fresh one without listeners. Requests
    // still under way end quietly on the old instance, which then goes away.
    void logout();

    bool hasToken() const { return _strToken.has_value(); }
    const RequestPool& pool() const { return _pool; }
    const APIClientSettings& settings() const { return _settings; }

private:
    using Operation = APIClientRequest::Operation;

    // What a request asked for, kept until it ends so that it can be sent again.
    struct Outgoing
    {
        Operation operation = Operation::Find;
        bool post = false;
        QString model;
        QString idOrAction;
        QJsonObject params;
        bool signedInAgain = false;
    };

    static APIClient* make(Clock& clock, const APIClientSettings& settings);
    APIRequestHandle send(Operation operation, bool post, const QString& model,
                          const QString& idOrAction, const QJsonObject& params);
    void transmit(APIRequestHandle handle, const Outgoing& outgoing);
    void onFinished(APIClientRequest* loader, QNetworkReply* reply);
    // Signs in again for the request answered 401; false when there is nothing to sign in with.
    bool signInAgain(APIRequestHandle handle, Outgoing outgoing);
    // Signing in again did not help the request: pause it, longer each time, and say so.
    void pauseSigningInAgain(const Outgoing& outgoing, const QString& why);
    void complete(Operation operation, APIRequestHandle handle, const Outgoing& outgoing,
                  const QByteArray& body);
    void fail(APIRequestHandle handle, int status, const QString& reason);
    void refreshToken();
    void retire();

    Clock& _clock;
    APIClientSettings _settings;
    QSslConfiguration _sslConfiguration;
    // The CA file's authorities, until the first request joins them to the system's.
    QList<QSslCertificate> _extraAuthorities;
    QNetworkAccessManager _network;
    RequestPool _pool;
    std::optional<QString> _strToken;
    std::unique_ptr<Timer> _tmrRefreshToken;
    APIRequestHandle _lastHandle = 0;
    bool _retired = false;
    QHash<APIRequestHandle, Outgoing> _outgoing;
    // The sign-in made again for a request: its handle, and the request's.
    QHash<APIRequestHandle, std::pair<APIRequestHandle, Outgoing>> _signInsFor;
    // The last successful sign-in's, in memory only, until logout.
    std::optional<std::pair<QString, QString>> _credentials;
    // No signing in again before _signInAgainFrom (the clock's monotonic time).
    qint64 _signInAgainPauseMs = 0;
    qint64 _signInAgainFrom = 0;
};
