#pragma once

#include "platform/net/IAvailabilityProbe.h"

// A probe that tries nothing: tests say what it finds with report().
class FakeAvailabilityProbe final : public IAvailabilityProbe
{
    Q_OBJECT
public:
    using IAvailabilityProbe::IAvailabilityProbe;

    void start(const QString& host, quint16 port, qint64 intervalMs = DEFAULT_INTERVAL_MS) override
    {
        _host = host;
        _port = port;
        _intervalMs = intervalMs;
        _running = true;
        _available.reset();
        ++_starts;
    }
    void stop() override { _running = false; }
    bool isRunning() const override { return _running; }
    std::optional<bool> isAvailable() const override { return _available; }

    // Reports a result as a try would: only a change is told.
    void report(bool available)
    {
        if (_available == available)
            return;
        _available = available;
        emit availabilityChanged(available);
    }

    QString host() const { return _host; }
    quint16 port() const { return _port; }
    qint64 intervalMs() const { return _intervalMs; }
    int starts() const { return _starts; }

private:
    QString _host;
    quint16 _port = 0;
    qint64 _intervalMs = 0;
    bool _running = false;
    int _starts = 0;
    std::optional<bool> _available;
};
