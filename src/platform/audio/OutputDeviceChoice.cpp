/*
 * Works out which output device is in use from the chosen id, the system's default and the present
 * devices. Each trigger (the system's notice, the timer, a new choice) ends in refresh(), which
 * compares the result with the stored state and signals just the differences.
 */
#include "OutputDeviceChoice.h"

#include "PulseContext.h"

#include "platform/time/Clock.h"

#include <QMediaDevices>

OutputDeviceChoice::OutputDeviceChoice(Clock& clock, QObject* parent)
    : QObject(parent), _devices(std::make_unique<QMediaDevices>()),
      _server(PulseContext::shared(clock)), _timer(clock.createTimer(POLL_INTERVAL_MS, true))
{
    connect(_devices.get(), &QMediaDevices::audioOutputsChanged, this,
            &OutputDeviceChoice::refresh);
    _timer->setCallback([this] { refresh(); });
    _timer->start();
    refresh();
}

OutputDeviceChoice::~OutputDeviceChoice() = default;

QStringList OutputDeviceChoice::names() const
{
    QStringList names;
    for (const QAudioDevice& device : _present)
        names << device.description();
    return names;
}

QList<QByteArray> OutputDeviceChoice::ids() const
{
    QList<QByteArray> ids;
    for (const QAudioDevice& device : _present)
        ids << device.id();
    return ids;
}

void OutputDeviceChoice::setChosenId(const QByteArray& id)
{
    if (id == _chosenId)
        return;
    _chosenId = id;
    refresh();
}

void OutputDeviceChoice::refresh()
{
    const QList<QByteArray> before = ids();
    _present = QMediaDevices::audioOutputs();
    const bool listChanged = ids() != before;
    // The default stands unless a present device has the chosen id. With B chosen and in use, its
    // removal makes the default A current, and both deviceChanged() and fallbackChanged(true)
    // follow.
    QAudioDevice next = QMediaDevices::defaultAudioOutput();
    for (const QAudioDevice& device : _present) {
        if (!_chosenId.isEmpty() && device.id() == _chosenId)
            next = device;
    }
    const bool changed = next.id() != _current.id();
    _current = next;
    // Reads _current, so it has to come after the assignment.
    const bool fallingBack = isFallingBack();
    if (changed)
        emit deviceChanged();
    if (fallingBack != _fallingBack) {
        _fallingBack = fallingBack;
        emit fallbackChanged(fallingBack);
    }
    if (listChanged)
        emit devicesChanged();
}
