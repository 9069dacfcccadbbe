/*
 * Passes every request of Qt's HTTP server to one handler. When the handler answers a handshake
 * itself, handleRequest returns false, Qt calls missingHandler, and _answered keeps that from
 * writing a second answer.
 */
#include "WebControlHttpServer.h"

#include <QHttpServerRequest>

WebControlHttpServer::WebControlHttpServer(Handler handler, QObject* parent)
    : QAbstractHttpServer(parent), _handler(std::move(handler))
{
}

bool WebControlHttpServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    const bool upgrade = request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0;
    // Only a handshake comes back here unanswered; Qt's server then takes its socket.
    QHttpServerResponder responder = makeResponder(request, socket);
    const bool takeOver = _handler(request, socket, responder);
    _answered = !takeOver;
    // An ordinary request counts as handled whatever the handler returned, so Qt looks no further.
    return upgrade ? takeOver : true;
}

void WebControlHttpServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    if (_answered) {
        _answered = false;
        return;
    }
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}
