#pragma once

#include <QIODevice>

#include <functional>

// The device a pull-mode audio source writes into: hands every captured block to a callback as
// it comes. (Qt's PulseAudio capture in push mode does not announce new data; pull mode does.)
class CaptureSink final : public QIODevice
{
    Q_OBJECT
public:
    using Callback = std::function<void(const char* data, qint64 bytes)>;

    explicit CaptureSink(Callback callback, QObject* parent = nullptr);

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    Callback _callback;
};
