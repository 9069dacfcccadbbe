/*
 * Keeps a lasting Microphone for each capture device seen, and a separate ordered list of those
 * present now. refresh() does the work: the device notice, the poll timer and the constructor all
 * lead to it. It matches the system's devices to microphones by id, marks the absent ones
 * unavailable, and emits changed() when the outcome differs from the last one. The lookups read
 * just that stored outcome.
 */
#include "MicrophoneList.h"

#include "platform/time/Clock.h"

#include <QMediaDevices>

#include <algorithm>

MicrophoneList::MicrophoneList(Clock& clock, QObject* parent)
    : IMicrophoneList(parent), _clock(clock), _devices(std::make_unique<QMediaDevices>()),
      _timer(clock.createTimer(POLL_INTERVAL_MS, true))
{
    connect(_devices.get(), &QMediaDevices::audioInputsChanged, this, &MicrophoneList::refresh);
    _timer->setCallback([this] { refresh(); });
    _timer->start();
    refresh();
}

MicrophoneList::~MicrophoneList() = default;

QStringList MicrophoneList::names() const
{
    QStringList names;
    for (const Microphone* microphone : _present)
        names << microphone->name();
    return names;
}

int MicrophoneList::defaultIndex() const
{
    // When the default id matches no present device, the first one stands in.
    for (size_t i = 0; i < _present.size(); ++i) {
        if (_present[i]->id() == _defaultId)
            return static_cast<int>(i);
    }
    return _present.empty() ? -1 : 0;
}

Microphone* MicrophoneList::microphone(int index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    return _present[static_cast<size_t>(index)];
}

Microphone* MicrophoneList::microphone(const QString& name) const
{
    for (Microphone* microphone : _present) {
        if (microphone->name() == name)
            return microphone;
    }
    return nullptr;
}

Microphone* MicrophoneList::findOrCreate(const QAudioDevice& device)
{
    for (const auto& microphone : _all) {
        if (microphone->id() == device.id())
            return microphone.get();
    }
    // The list holds pointers, so its growth moves no Microphone and those handed out stay valid.
    _all.push_back(std::make_unique<Microphone>(_clock, device));
    _all.back()->setSampleTap(_tap);
    return _all.back().get();
}

void MicrophoneList::refresh()
{
    const QList<QAudioDevice> devices = QMediaDevices::audioInputs();
    std::vector<Microphone*> present;
    present.reserve(static_cast<size_t>(devices.size()));
    bool changedNames = false;
    for (const QAudioDevice& device : devices) {
        Microphone* microphone = findOrCreate(device);
        // A returning or renamed device needs its details again. A new one already has them; the
        // comparison of the lists below notices it.
        if (!microphone->isAvailable() || microphone->name() != device.description()) {
            microphone->setDevice(device);
            changedNames = true;
        }
        present.push_back(microphone);
    }
    for (const auto& microphone : _all) {
        if (std::find(present.begin(), present.end(), microphone.get()) == present.end())
            microphone->setUnavailable();
    }
    const QByteArray defaultId = QMediaDevices::defaultAudioInput().id();
    if (!changedNames && present == _present && defaultId == _defaultId)
        return;
    // Stored before the signal, so that a handler asking for names() gets the new list.
    _present = std::move(present);
    _defaultId = defaultId;
    emit changed();
}

void MicrophoneList::setSampleTap(const Microphone::SampleTap& tap)
{
    _tap = tap;
    for (const auto& microphone : _all)
        microphone->setSampleTap(tap);
}
