import QtQuick
import QtQuick.Layouts
import Tessavo.Shared.Theme
import Tessavo.Receiver.Controls

// The loudness under a level meter: short-term loudness as a number and a bar with the target
// marked, and the true-peak hold, red above the limit.
ColumnLayout {
    id: root
    property alias cue: model.cue
    readonly property string namePrefix: model.cue ? "Cue" : "OnAir"
    // It reads each block the measurement finishes, while shown, and changes what it shows only
    // when a figure moves at the resolution shown.
    readonly property LoudnessDisplayModel model: LoudnessDisplayModel {
        id: model
        active: root.visible
    }
    spacing: 2

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        StyledLabel {
            objectName: "lbl" + root.namePrefix + "ShortTerm"
            text: model.shortTermText
            font.bold: true
            font.pixelSize: 14
        }
        Item { Layout.fillWidth: true }
        Rectangle {
            objectName: "lbl" + root.namePrefix + "TruePeak"
            implicitWidth: truePeak.implicitWidth + 8
            implicitHeight: truePeak.implicitHeight + 2
            radius: 3
            color: model.truePeakOver ? "#d32f2f" : "transparent"
            StyledLabel {
                id: truePeak
                anchors.centerIn: parent
                text: model.truePeakText
                font.pixelSize: 12
                color: model.truePeakOver ? "white" : (Theme.revision >= 0 ? Theme.color("accent") : "black")
            }
        }
    }
    Rectangle {
        objectName: "bar" + root.namePrefix + "ShortTerm"
        Layout.fillWidth: true
        implicitHeight: 8
        radius: 2
        color: "#e0e0e0"
        Rectangle {
            width: parent.width * model.barFraction
            height: parent.height
            radius: 2
            color: model.aboveTarget ? "#ef6c00" : (Theme.revision >= 0 ? Theme.color("accent") : "black")
        }
        Rectangle {
            objectName: "mark" + root.namePrefix + "Target"
            x: parent.width * model.targetFraction - 1
            y: -2
            width: 2
            height: parent.height + 4
            color: "black"
        }
    }
    StyledLabel {
        text: model.targetText + " LUFS"
        font.pixelSize: 11
        opacity: 0.7
    }
}
