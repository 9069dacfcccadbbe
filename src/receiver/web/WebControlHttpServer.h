#pragma once

#include <QAbstractHttpServer>
#include <QHttpServerResponder>

#include <functional>

// Qt's HTTP server with every request handed to one function, which answers it at once, or
// gives true for a WebSocket handshake that Qt's server is to complete.
class WebControlHttpServer final : public QAbstractHttpServer
{
public:
    using Handler =
        std::function<bool(const QHttpServerRequest&, QTcpSocket*, QHttpServerResponder&)>;

    explicit WebControlHttpServer(Handler handler, QObject* parent = nullptr);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    Handler _handler;
    // Qt's server calls missingHandler for a handshake that handleRequest did not hand over;
    // that one has its answer already.
    bool _answered = false;
};
