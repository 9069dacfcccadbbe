/*
 * Stands in for a capture device with plain fields: code that uses it sets the rate and silence
 * level and reads the activity level and permission, while a test works the other side through its
 * own setters. It produces no audio tags; consumers are just counted.
 */
#pragma once

#include "platform/audio/IMicrophone.h"

// A capture device whose level and permission tests set; it counts the streams fed from it.
class FakeMicrophone final : public IMicrophone
{
    Q_OBJECT
public:
    explicit FakeMicrophone(QString name = QStringLiteral("Fake Microphone"))
        : _name(std::move(name))
    {
    }

    void addTagConsumer() override { ++_consumers; }
    void removeTagConsumer() override { --_consumers; }
    QString name() const override { return _name; }
    int rate() const override { return _rate; }
    void setRate(int kHz) override { _rate = kHz; }
    void setSilenceLevel(double level) override { _silenceLevel = level; }
    double activityLevel() const override { return _level; }
    Permission permission() const override { return _permission; }
    // Derived from the permission, so a test mutes the device by denying it.
    bool muted() const override { return _permission == Permission::Denied; }

    // For tests.
    void setActivityLevel(double level) { _level = level; }
    void setPermission(Permission permission)
    {
        // Stored before the signal, so a slot that reads permission() or muted() sees the new
        // state.
        _permission = permission;
        emit permissionChanged(permission);
    }
    double silenceLevel() const { return _silenceLevel; }
    int consumers() const { return _consumers; }

private:
    QString _name;
    int _rate = 8;
    double _silenceLevel = 10;
    double _level = -1;
    Permission _permission = Permission::Granted;
    int _consumers = 0;
};
