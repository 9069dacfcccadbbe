#pragma once

#include <QAudioDevice>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QStringList>

#include <memory>

class Clock;
class PulseContext;
class QMediaDevices;
class Timer;

// Which output device a kind of audio (the programme, the preview) plays on, chosen by the
// device's id so that a renamed or reordered device stays chosen. A chosen device that is not
// there plays on the system's default instead, until it comes back. The system's list is
// checked on a timer as well as on its notice, which Qt 6.4's PulseAudio support does not
// always give.
class OutputDeviceChoice final : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 POLL_INTERVAL_MS = 1000;

    explicit OutputDeviceChoice(Clock& clock, QObject* parent = nullptr);
    ~OutputDeviceChoice() override;

    // Present devices for a picker, in the system's order.
    QStringList names() const;
    QList<QByteArray> ids() const;

    // Empty: the system's default.
    void setChosenId(const QByteArray& id);
    QByteArray chosenId() const { return _chosenId; }
    // Where the audio plays now: the chosen device, or the default while it is away.
    QAudioDevice device() const { return _current; }
    // A device was chosen and is not there.
    bool isFallingBack() const { return !_chosenId.isEmpty() && _current.id() != _chosenId; }

    void refresh();

    // The session with the sound server that outputs on this choice play through.
    const std::shared_ptr<PulseContext>& server() const { return _server; }

signals:
    // The device in use changed: whoever plays opens it anew.
    void deviceChanged();
    // The chosen device went away (true) or came back (false).
    void fallbackChanged(bool fallingBack);
    // The present devices changed: a picker lists them anew.
    void devicesChanged();

private:
    std::unique_ptr<QMediaDevices> _devices;
    // Connected while a choice exists, so the first audio does not wait for the server.
    std::shared_ptr<PulseContext> _server;
    std::unique_ptr<Timer> _timer;
    QList<QAudioDevice> _present;
    QByteArray _chosenId;
    QAudioDevice _current;
    bool _fallingBack = false;
};
