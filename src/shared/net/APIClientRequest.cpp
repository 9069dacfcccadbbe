#include "APIClientRequest.h"

#include <QNetworkReply>

void APIClientRequest::begin(QNetworkReply* reply, APIRequestHandle handle, Operation operation)
{
    _reply = reply;
    _handle = handle;
    _operation = operation;
    _timedOut = false;
    ++_served;
}

void APIClientRequest::end()
{
    _reply = nullptr;
    _handle = 0;
}
