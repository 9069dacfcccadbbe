/*
 * Keeps the picker's names and its choice in step with the microphone list. A fill, a new
 * selection and the loss of the chosen device go through choose(), which sets the index and the
 * microphone and announces both. A device change that keeps the chosen one only moves the index.
 */
#include "MicrophonePickerModel.h"

#include "platform/audio/IMicrophoneList.h"

MicrophonePickerModel::MicrophonePickerModel(IMicrophoneList& microphones, QObject* parent)
    : QObject(parent), _microphones(microphones)
{
    connect(&_microphones, &IMicrophoneList::changed, this,
            &MicrophonePickerModel::onDevicesChanged);
}

void MicrophonePickerModel::fill(const QString& saved)
{
    _names = _microphones.names();
    emit namesChanged();
    int index = _names.isEmpty() ? -1 : 0;
    if (!saved.isNull() && _names.contains(saved))
        index = static_cast<int>(_names.indexOf(saved));
    choose(index);
}

void MicrophonePickerModel::select(int index)
{
    if (index != _selected)
        choose(index);
}

void MicrophonePickerModel::choose(int index)
{
    // An index outside the names counts as no choice: with three names, 3 and -2 both become -1.
    if (index < -1 || index >= _names.size())
        index = -1;
    _selected = index;
    emit selectedIndexChanged();
    _microphone = index >= 0 ? _microphones.microphoneAt(index) : nullptr;
    emit microphoneChosen();
}

void MicrophonePickerModel::onDevicesChanged()
{
    const QString chosen = _microphone ? _microphone->name() : QString();
    _names = _microphones.names();
    emit namesChanged();
    const qsizetype kept = chosen.isEmpty() ? -1 : _names.indexOf(chosen);
    // With B chosen, a list of A, B that shrinks to B moves the index from 1 to 0;
    // microphoneChosen stays silent.
    if (kept >= 0) {
        _selected = static_cast<int>(kept);
        emit selectedIndexChanged();
        return;
    }
    choose(-1);
}

void MicrophonePickerModel::dispose()
{
    disconnect(&_microphones, nullptr, this, nullptr);
}

QString MicrophonePickerModel::selectedName() const
{
    return _names.value(_selected);
}

IMicrophone* MicrophonePickerModel::defaultDevice() const
{
    return _microphones.defaultDevice();
}
