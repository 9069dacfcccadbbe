#pragma once

#include "platform/audio/IMicrophone.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

class IMicrophoneList;

// The home screen's microphone picker: the system's capture devices by name, in the system's
// order. The chosen device stays chosen by name while others come and go; when it goes away,
// nothing is chosen until the operator picks again.
class MicrophonePickerModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList names READ names NOTIFY namesChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex WRITE select NOTIFY selectedIndexChanged)

public:
    // microphones must outlive this.
    explicit MicrophonePickerModel(IMicrophoneList& microphones, QObject* parent = nullptr);

    QStringList names() const { return _names; }
    bool isEmpty() const { return _names.isEmpty(); }
    int selectedIndex() const { return _selected; }
    // The picker's selection change: takes the microphone at that position, none for -1.
    void select(int index);
    // Lists the devices and chooses the saved one where it is listed, else the first; the
    // choice is told also when it is the one made before.
    void fill(const QString& saved);
    // Stops following the devices.
    void dispose();

    // The chosen microphone; null when none is chosen or it went away.
    IMicrophone* microphone() const { return _microphone; }
    // Its name as listed; empty when none is chosen.
    QString selectedName() const;
    // The system's default device, which asks for the permission; null when there is none.
    IMicrophone* defaultDevice() const;

signals:
    void namesChanged();
    void selectedIndexChanged();
    // Another microphone, or none, is chosen (see microphone()).
    void microphoneChosen();

private:
    void choose(int index);
    void onDevicesChanged();

    IMicrophoneList& _microphones;
    QStringList _names;
    int _selected = -1;
    QPointer<IMicrophone> _microphone;
};
