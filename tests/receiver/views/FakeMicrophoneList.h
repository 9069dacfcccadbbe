/*
 * Keeps fake devices in the order they were added and emits changed() after an addition or
 * removal, so the model under test refreshes its picker. Removed devices move to a second vector
 * instead of being destroyed, so pointers to them last as long as the list.
 */
#pragma once

#include "platform/audio/IMicrophoneList.h"
#include "tests/support/FakeMicrophone.h"

#include <memory>
#include <vector>

// Capture devices that a test adds and takes away; the first is the system's default.
class FakeMicrophoneList final : public IMicrophoneList
{
public:
    FakeMicrophone* add(const QString& name)
    {
        _devices.push_back(std::make_unique<FakeMicrophone>(name));
        emit changed();
        return _devices.back().get();
    }
    void removeAt(int index)
    {
        // The device is moved out first, then its empty entry is erased; listeners that hear of it
        // already see the shorter list.
        _gone.push_back(std::move(_devices.at(index)));
        _devices.erase(_devices.begin() + index);
        emit changed();
    }
    QStringList names() const override
    {
        QStringList list;
        for (const auto& device : _devices)
            list << device->name();
        return list;
    }
    IMicrophone* microphoneAt(int index) const override
    {
        // Out of range gives null, so an empty list has no default device either.
        return index >= 0 && index < static_cast<int>(_devices.size()) ? _devices[index].get()
                                                                       : nullptr;
    }
    IMicrophone* defaultDevice() const override { return microphoneAt(0); }
    FakeMicrophone* fake(int index) const { return _devices.at(index).get(); }

private:
    std::vector<std::unique_ptr<FakeMicrophone>> _devices;
    std::vector<std::unique_ptr<FakeMicrophone>> _gone; // holders stay valid
};
