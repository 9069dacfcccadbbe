#pragma once

#include "platform/rtmp/IAudioTagSource.h"

#include <QString>

// One capture device, shared by every stream it is attached to.
class IMicrophone : public IAudioTagSource
{
    Q_OBJECT
public:
    enum class Permission
    {
        Granted,
        Denied,
        Unknown
    };

    using IAudioTagSource::IAudioTagSource;
    ~IMicrophone() override = default;

    virtual QString name() const = 0;
    // Capture rate in kHz (44 means 44,100 Hz).
    virtual int rate() const = 0;
    virtual void setRate(int kHz) = 0;
    virtual void setSilenceLevel(double level) = 0;
    // Peak of the last period, 0 to 100; -1 before capture starts.
    virtual double activityLevel() const = 0;
    virtual Permission permission() const = 0;
    virtual bool muted() const = 0;

signals:
    void permissionChanged(Permission permission);
};
