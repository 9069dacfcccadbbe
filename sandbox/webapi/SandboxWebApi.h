#pragma once

#include "IssuedTokens.h"
#include "WebApiRequest.h"
#include "WebApiSeed.h"
#include "WebApiTlsFiles.h"

#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QUrl>

#include <deque>
#include <memory>
#include <optional>

class QHttpServerRequest;
class QHttpServerResponder;
class QTcpSocket;
class QTemporaryDir;
class WebApiHttpServer;

// The sandbox's stand-in for the service's web API, over HTTPS on a loopback address:
//   POST /auth/signin          Identifier, Password       -> {"Data": {"Token", "User"}}
//   GET  /auth/refresh_token   Token                      -> {"Data": {"Token"}}
//   GET  /user/{id}                                       -> {"Data": user}
//   GET  /user                 where = JSON object        -> {"Data": [users]}
//   GET  /region/{id}                                     -> {"Data": region}
//   POST /sessionlog           User, Client, Events[i],   -> {"Data": log}
//                              Key (optional: a create sent again under the same key
//                              answers the log the first one made)
//   POST /sessionlog/{id}      Events[i], Closed          -> {"Data": log}
// Everything but the sign-in needs "Authorization: Bearer <token>" (401 otherwise). Session
// logs live in memory. Faults can be scripted for tests.
class SandboxWebApi final : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype MAX_KEY_LENGTH = 64;

    explicit SandboxWebApi(QObject* parent = nullptr);
    ~SandboxWebApi() override;

    // Before start: serve with these files instead of a fresh certificate authority.
    void setTlsFiles(const WebApiTlsFiles& files) { _tlsFiles = files; }
    // Before start: where the certificate authority is kept (else a temporary folder).
    void setCertificateFolder(const QString& folder) { _certificateFolder = folder; }
    // Before start: where the issued tokens are kept across restarts (else nowhere).
    void setTokenFile(const QString& file) { _tokenFile = file; }
    // The host name every region answers with: this sandbox's media server address.
    void setMediaHost(const QString& host);

    // Listens on a loopback address (port 0 picks a free one) with the seed's accounts, as a
    // fresh service: session logs, received requests and scripted faults start empty; the
    // tokens of the token file stay valid.
    bool start(const QHostAddress& address, quint16 port, const QString& seedFile);
    void stop();
    bool isListening() const { return _server != nullptr; }
    QString errorString() const { return _error; }

    QUrl baseUrl() const;
    // The name of the seed user whose record names this picture file; none for other names.
    std::optional<QString> userNameWithImage(const QString& fileName) const;
    quint16 port() const { return _port; }
    // The certificate authority a client must trust.
    QString caCertificateFile() const { return _activeTls.caCertificate; }
    // The files it serves with (after start).
    const WebApiTlsFiles& tlsFiles() const { return _activeTls; }

    // Faults. Scripted answers go, in order, to the next requests of any kind; sign-in
    // failures to the next sign-ins that no scripted answer took.
    void failNextSignIns(int count, int status = 502);
    void scriptNextAnswer(int status, const QByteArray& body);
    // The next count answers are kept until released (in any order); the rest go out at once.
    void holdNextAnswers(int count) { _holdCount = count; }
    int heldAnswerCount() const { return static_cast<int>(_held.size()); }
    bool releaseHeldAnswer(int index);
    void releaseHeldAnswers();
    // Every answer waits this long (a slow service); 0 answers at once.
    void setAnswerDelayMs(int ms) { _delayMs = ms; }
    // Every token is refused with 401 while sign-ins still succeed (a service that lost its
    // tokens, or an account that may no longer read).
    void setRefuseTokens(bool refuse) { _refuseTokens = refuse; }
    // One line on the faults that are set and the answers kept back.
    QString faultText() const;

    // What arrived, oldest first.
    const QList<WebApiRequest>& requests() const { return _requests; }
    void clearRequests() { _requests.clear(); }
    const QList<QJsonObject>& sessionLogs() const { return _sessionLogs; }
    std::optional<QJsonObject> sessionLog(const QString& id) const;

signals:
    void requestReceived(int index);

private:
    struct Answer
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
    };
    struct HeldAnswer;

    void handle(const QHttpServerRequest& request, QTcpSocket* socket,
                QHttpServerResponder&& responder);
    Answer answer(const WebApiRequest& request);
    Answer signIn(const WebApiRequest& request);
    Answer refreshToken(const WebApiRequest& request);
    Answer findUser(const WebApiRequest& request);
    Answer findRegion(const WebApiRequest& request);
    Answer createSessionLog(const WebApiRequest& request);
    Answer updateSessionLog(const WebApiRequest& request);
    std::optional<QString> bearerUser(const WebApiRequest& request) const;
    void send(HeldAnswer& held);

    static Answer data(const QJsonValue& value);
    static Answer error(int status, const QString& message);

    std::unique_ptr<WebApiHttpServer> _server;
    std::optional<WebApiSeed> _seed;
    std::unique_ptr<QTemporaryDir> _tempDir;
    WebApiTlsFiles _tlsFiles;
    WebApiTlsFiles _activeTls;
    QString _certificateFolder;
    QString _tokenFile;
    QString _mediaHost;
    QHostAddress _address;
    quint16 _port = 0;
    QString _error;

    IssuedTokens _tokens;
    QList<QJsonObject> _sessionLogs;
    QList<WebApiRequest> _requests;

    int _failSignIns = 0;
    int _failSignInStatus = 502;
    std::deque<Answer> _scripted;
    int _holdCount = 0;
    int _delayMs = 0;
    bool _refuseTokens = false;
    std::deque<std::unique_ptr<HeldAnswer>> _held;
};
