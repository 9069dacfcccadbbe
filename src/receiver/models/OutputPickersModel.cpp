/*
 * Builds one device list that both pickers share and translates between its rows and the stored
 * ids. Picks go to the outputs; whenever these report a change, rebuild() remakes the list and
 * raises changed(), so names and both indexes are read again together.
 */
#include "OutputPickersModel.h"

#include "receiver/services/NewsroomOutputs.h"

OutputPickersModel::OutputPickersModel(NewsroomOutputs& outputs, QObject* parent)
    : QObject(parent), _outputs(outputs)
{
    for (OutputDeviceChoice* choice : {&_outputs.programme(), &_outputs.preview()}) {
        connect(choice, &OutputDeviceChoice::devicesChanged, this, &OutputPickersModel::rebuild);
        connect(choice, &OutputDeviceChoice::fallbackChanged, this, &OutputPickersModel::rebuild);
    }
    connect(&_outputs, &NewsroomOutputs::choiceChanged, this, &OutputPickersModel::rebuild);
    rebuild();
}

void OutputPickersModel::rebuild()
{
    _names = QStringList{SYSTEM_DEFAULT} + _outputs.programme().names();
    // Both lists get their extra row at the front, so one row number fits names and ids alike.
    _ids = QList<QByteArray>{QByteArray()} + _outputs.programme().ids();
    for (const QByteArray& chosen :
         {_outputs.programme().chosenId(), _outputs.preview().chosenId()}) {
        // The second pass sees what the first added: one absent device chosen for both pickers
        // gets a single row.
        if (!chosen.isEmpty() && !_ids.contains(chosen)) {
            _names << NOT_CONNECTED.arg(QString::fromUtf8(chosen));
            _ids << chosen;
        }
    }
    emit changed();
}

int OutputPickersModel::programmeIndex() const
{
    return static_cast<int>(_ids.indexOf(_outputs.programme().chosenId()));
}

void OutputPickersModel::setProgrammeIndex(int index)
{
    // An index of -1 or past the end is ignored, and the row already shown is not chosen again.
    if (index >= 0 && index < _ids.size() && index != programmeIndex()) {
        _outputs.chooseProgramme(_ids.at(index));
    }
}

int OutputPickersModel::previewIndex() const
{
    return static_cast<int>(_ids.indexOf(_outputs.preview().chosenId()));
}

void OutputPickersModel::setPreviewIndex(int index)
{
    if (index >= 0 && index < _ids.size() && index != previewIndex()) {
        _outputs.choosePreview(_ids.at(index));
    }
}
