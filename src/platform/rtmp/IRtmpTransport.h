#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// A byte pipe to an RTMP server: a TCP connection or the HTTP tunnel.
// After close() or a closed/failed signal it emits nothing more. A handler of its signals may
// close it; its owner lets it go from the event loop (deleteLater), never inside a signal.
class IRtmpTransport : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~IRtmpTransport() override = default;

    virtual void open(const QString& host, quint16 port) = 0;
    virtual void send(const QByteArray& bytes) = 0;
    virtual void close() = 0;
    // "rtmp" or "rtmpt": the scheme to name in the tcUrl.
    virtual QString scheme() const = 0;

signals:
    void opened();
    void received(const QByteArray& bytes);
    // The server ended an open pipe; error is empty for an orderly end.
    void closed(const QString& error);
    // The pipe could not be opened.
    void failed(const QString& error);
};
