import QtQuick
import QtQuick.Layouts
import Tessavo.Shared.Theme
import Tessavo.Common.Controls

// One of a home screen's two needle meters under its label. The meter grows with the screen's
// meter height, keeping its face's proportions; what the screen adds goes below it.
ColumnLayout {
    id: column
    required property string label
    required property ReceiverVUMeterModel meterModel
    property real meterHeight: 110
    property string labelName: ""
    property string meterName: ""
    // Shown beside the label, outside the layout, so that the label stays over its meter.
    property Component labelDecoration: null
    readonly property real meterMaximumWidth: meterHeight * 260 / 110

    Layout.fillWidth: true

    StyledLabel {
        id: lbl
        objectName: column.labelName
        text: column.label
        Layout.alignment: Qt.AlignHCenter
        Loader {
            active: column.labelDecoration !== null
            sourceComponent: column.labelDecoration
            anchors.left: parent.right
            anchors.leftMargin: 6
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    ReceiverVUMeter {
        objectName: column.meterName
        meterModel: column.meterModel
        needleColor: (Theme.revision >= 0 ? Theme.color("accent") : "white")
        Layout.alignment: Qt.AlignHCenter
        // Wide enough for the needle's longest reach at either end.
        Layout.fillWidth: true
        Layout.minimumWidth: 150
        Layout.maximumWidth: column.meterMaximumWidth
        Layout.preferredWidth: Layout.maximumWidth
        Layout.preferredHeight: column.meterHeight
    }
}
