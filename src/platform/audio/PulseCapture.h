#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class Clock;
class PulseContext;
struct pa_stream;

// Mono 16-bit capture from one source of the sound server, handed over as the server sends it,
// on the program's event loop (no timer, no thread of our own). When the server goes away the
// capture waits for it and goes on once it is back.
class PulseCapture final : public QObject
{
    Q_OBJECT
public:
    using Callback = std::function<void(const char* data, qint64 bytes)>;

    PulseCapture(Clock& clock, const QByteArray& source, int sampleRate, qint64 fragmentMs,
                 Callback callback, QObject* parent = nullptr);
    ~PulseCapture() override;

    // Starts at once, or once the sound server is there; a source that the server refuses is
    // reported a moment later by failed().
    void start();
    QString error() const { return _error; }

signals:
    // The capture stopped: the source went away or the server refused it (refused: access).
    void failed(bool refused);
    // The sound server went away (false) or is back (true); the capture goes on by itself.
    void serverChanged(bool there);

private:
    void openStream();
    void closeStream();
    void onState();
    void onReadable();

    Clock& _clock;
    QByteArray _source;
    int _rate;
    qint64 _fragmentMs;
    Callback _callback;
    std::shared_ptr<PulseContext> _context;
    pa_stream* _stream = nullptr;
    QString _error;
};
