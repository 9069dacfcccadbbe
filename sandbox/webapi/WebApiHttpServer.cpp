/*
 * Hands each request to the handler with a responder for its socket and reports it as handled;
 * missingHandler answers 404 when Qt finds no handler.
 */
#include "WebApiHttpServer.h"

WebApiHttpServer::WebApiHttpServer(Handler handler, QObject* parent)
    : QAbstractHttpServer(parent), _handler(std::move(handler))
{
}

bool WebApiHttpServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    _handler(request, socket, makeResponder(request, socket));
    return true;
}

void WebApiHttpServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}
