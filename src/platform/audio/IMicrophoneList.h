#pragma once

#include <QObject>
#include <QStringList>

class IMicrophone;

// The system's capture devices as the screens see them, so that tests give their own.
class IMicrophoneList : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~IMicrophoneList() override = default;

    // Names of the present devices, in the system's order.
    virtual QStringList names() const = 0;
    // The microphone at a position of names(); null when out of range.
    virtual IMicrophone* microphoneAt(int index) const = 0;
    // The system's default device; null when there is none.
    virtual IMicrophone* defaultDevice() const = 0;

signals:
    // Devices came or went, or the default changed.
    void changed();
};
