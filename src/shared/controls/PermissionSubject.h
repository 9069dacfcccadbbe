#pragma once

#include <QObject>

// Something whose use the system may refuse (the microphone, storage): it tells what the
// system says now and can ask once; the answer comes as answered().
class PermissionSubject : public QObject
{
    Q_OBJECT

public:
    enum class Status
    {
        Granted,
        Denied,
        Unknown
    };
    Q_ENUM(Status)

    using QObject::QObject;
    ~PermissionSubject() override = default;

    virtual Status permissionStatus() const = 0;
    // Asks the system; false when it cannot be asked at all.
    virtual bool requestPermission() = 0;

signals:
    void answered(PermissionSubject::Status status);
};
