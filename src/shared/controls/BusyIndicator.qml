import QtQuick
import Tessavo.Shared.Controls

// Eight boxes in a row; the model lights one and moves the light with the frames while
// the indicator is visible.
Row {
    id: indicator
    required property BusyIndicatorModel model
    objectName: "busyIndicator"
    spacing: model.boxSpacing

    Component.onCompleted: model.onStage = visible
    onVisibleChanged: model.onStage = visible
    Component.onDestruction: model.onStage = false

    Repeater {
        model: indicator.model.boxColors.length
        Rectangle {
            required property int index
            width: indicator.model.boxWidth
            height: indicator.model.boxHeight
            color: indicator.model.boxColors[index]
        }
    }
}
