#pragma once

#include "IRtmpTransport.h"

class QTcpSocket;

// RTMP straight over TCP, with Nagle's delay off so that small audio messages leave at once.
class TcpTransport final : public IRtmpTransport
{
    Q_OBJECT
public:
    explicit TcpTransport(QObject* parent = nullptr);
    ~TcpTransport() override;

    void open(const QString& host, quint16 port) override;
    void send(const QByteArray& bytes) override;
    void close() override;
    QString scheme() const override { return QStringLiteral("rtmp"); }

private:
    void readAvailable();
    void end(const QString& error);

    QTcpSocket* _socket = nullptr;
    bool _open = false;
};
