/*
 * Checks at a fixed interval whether a host accepts TCP connections, with one socket at most open
 * at a time. The repeating timer starts a try; a connection, a socket error or the one-shot
 * time-out ends it through finishAttempt. The timers must both exist before attempt runs, as it
 * arms the time-out.
 */
#include "AvailabilityProbe.h"

#include "platform/time/Clock.h"

#include <QLoggingCategory>
#include <QTcpSocket>

Q_LOGGING_CATEGORY(lcProbe, "tessavo.net.probe")

AvailabilityProbe::AvailabilityProbe(Clock& clock, QObject* parent)
    : IAvailabilityProbe(parent), _clock(clock)
{
}

AvailabilityProbe::~AvailabilityProbe()
{
    dropSocket();
}

void AvailabilityProbe::start(const QString& host, quint16 port, qint64 intervalMs)
{
    stop();
    _host = host;
    _port = port;
    _interval = _clock.createTimer(intervalMs, true);
    _interval->setCallback([this] { attempt(); });
    _interval->start();
    // The default interval of 30000 ms gives a time-out of 10000 ms; an interval of 4000 ms gives
    // 4000.
    _attemptTimeout = _clock.createTimer(qMin(intervalMs, MAX_ATTEMPT_MS), false);
    _attemptTimeout->setCallback([this] {
        qCDebug(lcProbe) << "no answer from" << _host << _port;
        finishAttempt(false);
    });
    attempt();
}

void AvailabilityProbe::stop()
{
    dropSocket();
    _interval.reset();
    _attemptTimeout.reset();
    _available.reset();
}

bool AvailabilityProbe::isRunning() const
{
    return _interval && _interval->isActive();
}

void AvailabilityProbe::attempt()
{
    if (_socket)
        return; // the last try is still waiting; its time-out ends it
    _socket = new QTcpSocket(this);
    QObject::connect(_socket, &QTcpSocket::connected, this, [this] { finishAttempt(true); });
    QObject::connect(_socket, &QTcpSocket::errorOccurred, this,
                     [this](QAbstractSocket::SocketError) {
                         qCDebug(lcProbe) << _host << _port << _socket->errorString();
                         finishAttempt(false);
                     });
    _attemptTimeout->start();
    _socket->connectToHost(_host, _port);
}

void AvailabilityProbe::finishAttempt(bool available)
{
    _attemptTimeout->stop();
    dropSocket();
    // An empty optional equals neither true nor false, so the first result of a run is raised
    // whichever it is.
    if (_available == available)
        return;
    _available = available;
    emit availabilityChanged(available);
}

void AvailabilityProbe::dropSocket()
{
    if (!_socket)
        return;
    QTcpSocket* socket = std::exchange(_socket, nullptr);
    // Disconnecting first keeps abort() from signalling back into finishAttempt. Deletion waits
    // because this can run inside one of the socket's own signals.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}
