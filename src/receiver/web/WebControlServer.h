#pragma once

#include "WebControlAccess.h"
#include "WebControlAddress.h"
#include "WebControlCertificate.h"

#include "receiver/interfaces/IBrowserControl.h"
#include "receiver/views/LostAudioWatch.h"
#include "shared/interfaces/EventDispatcher.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class Clock;
class EncryptedLocalStore;
class IReceiverConnection;
class QHttpServerRequest;
class QHttpServerResponder;
class QTcpSocket;
class QWebSocket;
class RemoteControlSocketService;
class Timer;
class WebControlClient;
class WebControlHttpServer;

// The control page: serves the built-in page to browsers that carry the profile's key, over
// HTTPS with the profile's own certificate on any address but loopback, and keeps each
// browser's WebSocket in step with the current connection (rows, status line, lost-audio
// warning on every change, meters 20 times a second). Browsers act through the same calls on
// the connection as the home screen's rows. Lives for the whole run; the shell's connections
// come and go under it.
class WebControlServer final : public QObject, public EventDispatcher, public IBrowserControl
{
    Q_OBJECT

public:
    static constexpr qint64 TICK_MS = 50;
    static constexpr int MAX_BROWSERS = 32;
    // WebSocket's "try again later", which Qt has no name for.
    static constexpr int CLOSE_TRY_AGAIN_LATER = 1013;
    static inline const QString SOCKET_PATH = QStringLiteral("/socket");

    struct Options
    {
        // Where a browser loads a user's picture file from; none: the default picture.
        std::function<QString(const QString& fileName)> pictureAddress = {};
    };

    WebControlServer(Clock& clock, EncryptedLocalStore& store, Options options,
                     QObject* parent = nullptr);
    ~WebControlServer() override;

    // The shell's fresh connection and its socket service; they replace the earlier ones.
    void setConnection(IReceiverConnection& connection, RemoteControlSocketService& socket);

    // IBrowserControl
    bool start(const QString& address, QString* error) override;
    void stop() override;
    bool isRunning() const override;
    QString link() const override;
    QString address() const override;
    QString fingerprint() const override;
    int browserCount() const override;
    void renewKey() override;

    // The port it listens on; 0 while stopped.
    quint16 port() const { return _bound.port; }
    bool secure() const { return _secure; }

private:
    // True for an admitted WebSocket handshake, which Qt's server completes; false when
    // answered.
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket,
                       QHttpServerResponder& responder);
    void acceptWebSockets();
    void accept(std::unique_ptr<QWebSocket> socket);
    void onRequest(WebControlClient* client, const QByteArray& text);
    void forget(WebControlClient* client);

    void followConnection();
    void followSlots();
    // Something the page shows changed: the state goes out once the current event is done.
    void stateChanged();
    void tick();
    void sendState(bool force);
    void sendMeters(bool force);
    void broadcast(const QByteArray& text);
    IReceiverConnection* connection() const;
    void changed();

    Clock& _clock;
    EncryptedLocalStore& _store;
    Options _options;
    std::unique_ptr<WebControlHttpServer> _http;
    std::unique_ptr<Timer> _tick;
    WebControlAccess _access;
    WebControlAddress _bound;
    WebControlAddress _wanted;
    WebControlCertificate _certificate;
    bool _secure = false;
    QList<WebControlClient*> _clients;

    // The connection is the shell's; it goes away under this.
    IReceiverConnection* _connection = nullptr;
    QPointer<QObject> _connectionObject;
    bool _connectionIsObject = false;
    RemoteControlSocketService* _socket = nullptr;
    QString _socketStatus;
    std::unique_ptr<QObject> _connectionContext;
    std::unique_ptr<QObject> _slotContext;
    QList<const void*> _followedSlots;

    LostAudioWatch _lostAudio;
    qint64 _lastTickMs = 0;
    bool _stateScheduled = false;
    bool _stateDirty = true;
    QByteArray _lastState;
    QByteArray _lastMeters;
};
