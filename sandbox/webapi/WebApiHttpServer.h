#pragma once

#include <QAbstractHttpServer>
#include <QHttpServerResponder>

#include <functional>

// Qt's HTTP server with every request handed to one function, which answers through the
// responder now or keeps it to answer later.
class WebApiHttpServer final : public QAbstractHttpServer
{
public:
    using Handler =
        std::function<void(const QHttpServerRequest&, QTcpSocket*, QHttpServerResponder&&)>;

    explicit WebApiHttpServer(Handler handler, QObject* parent = nullptr);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    Handler _handler;
};
