#pragma once

#include <QObject>
#include <QString>

#include <optional>

// Tells whether a server accepts TCP connections, tried at an interval.
class IAvailabilityProbe : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 DEFAULT_INTERVAL_MS = 30000;

    using QObject::QObject;
    ~IAvailabilityProbe() override = default;

    // Tries at once and then every intervalMs; replaces what an earlier start was probing.
    virtual void start(const QString& host, quint16 port,
                       qint64 intervalMs = DEFAULT_INTERVAL_MS) = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // None until the first try of the current run has ended.
    virtual std::optional<bool> isAvailable() const = 0;

signals:
    // Raised when a try ends differently from the one before (the first try of a run included).
    void availabilityChanged(bool available);
};
