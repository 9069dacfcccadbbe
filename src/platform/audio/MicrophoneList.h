#pragma once

#include "IMicrophoneList.h"
#include "Microphone.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

class Clock;
class QMediaDevices;
class Timer;

// The system's capture devices, in the system's order, with one Microphone per device that
// every user shares. A device that goes away keeps its Microphone (stopped, unavailable) so
// that holders stay valid, and gets it back when it returns. The list is checked on a timer as
// well as on the system's notice, which Qt 6.4's PulseAudio support does not always give.
class MicrophoneList final : public IMicrophoneList
{
    Q_OBJECT
public:
    static constexpr qint64 POLL_INTERVAL_MS = 1000;

    explicit MicrophoneList(Clock& clock, QObject* parent = nullptr);
    ~MicrophoneList() override;

    // Names of the present devices, in the system's order.
    QStringList names() const override;
    int count() const { return static_cast<int>(_present.size()); }
    // Index of the system's default device among names(); -1 when there is none.
    int defaultIndex() const;
    // The microphone at a position of names(); null when out of range.
    Microphone* microphone(int index) const;
    // The present microphone of that name; null when none.
    Microphone* microphone(const QString& name) const;
    Microphone* defaultMicrophone() const { return microphone(defaultIndex()); }
    IMicrophone* microphoneAt(int index) const override { return microphone(index); }
    IMicrophone* defaultDevice() const override { return defaultMicrophone(); }

    // Given to every microphone, those seen later too.
    void setSampleTap(const Microphone::SampleTap& tap);

    // Looks at the system's devices now.
    void refresh();

private:
    Microphone* findOrCreate(const QAudioDevice& device);

    Clock& _clock;
    std::unique_ptr<QMediaDevices> _devices;
    std::unique_ptr<Timer> _timer;
    std::vector<std::unique_ptr<Microphone>> _all; // every device seen
    std::vector<Microphone*> _present;             // in the system's order
    QByteArray _defaultId;
    Microphone::SampleTap _tap;
};
