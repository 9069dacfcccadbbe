#pragma once

#include "IAvailabilityProbe.h"

#include <memory>

class Clock;
class QTcpSocket;
class Timer;

// Probes by opening a TCP connection and closing it again as soon as it is made.
// A try that neither connects nor fails within the time-out counts as unavailable.
class AvailabilityProbe final : public IAvailabilityProbe
{
    Q_OBJECT
public:
    static constexpr qint64 MAX_ATTEMPT_MS = 10000;

    explicit AvailabilityProbe(Clock& clock, QObject* parent = nullptr);
    ~AvailabilityProbe() override;

    void start(const QString& host, quint16 port, qint64 intervalMs = DEFAULT_INTERVAL_MS) override;
    void stop() override;
    bool isRunning() const override;
    std::optional<bool> isAvailable() const override { return _available; }

    QString host() const { return _host; }
    quint16 port() const { return _port; }

private:
    void attempt();
    void finishAttempt(bool available);
    void dropSocket();

    Clock& _clock;
    std::unique_ptr<Timer> _interval;
    std::unique_ptr<Timer> _attemptTimeout;
    QTcpSocket* _socket = nullptr;
    QString _host;
    quint16 _port = 0;
    std::optional<bool> _available;
};
