import QtQuick
import Tessavo.Shared.Theme

// The face image with a needle on top, pivoting at the middle of its bottom edge.
Item {
    id: root
    required property VUMeterModel meterModel
    property color needleColor: "black"
    property string meterImageSource: "VUMeter"

    implicitWidth: face.implicitWidth > 0 ? face.implicitWidth : 150
    implicitHeight: face.implicitHeight > 0 ? face.implicitHeight : 90

    Image {
        id: face
        objectName: "ilMeter"
        anchors.fill: parent
        source: root.meterImageSource !== "" ? Theme.texture(root.meterImageSource) : ""
        fillMode: Image.Stretch
    }
    Rectangle {
        objectName: "needle"
        width: 3
        height: root.meterModel.drawnNeedleLength
        x: root.width / 2 - width / 2
        y: root.height - height
        color: root.needleColor
        transformOrigin: Item.Bottom
        rotation: root.meterModel.angleDegrees
        antialiasing: true
    }
    // The face's own height, without the needle.
    Binding {
        target: root.meterModel
        property: "meterHeight"
        value: face.height
    }
    Binding {
        target: root.meterModel
        property: "face"
        value: Qt.rect(0, 0, root.width, root.height)
    }
    Binding {
        target: root.meterModel
        property: "pivot"
        value: Qt.point(root.width / 2, root.height)
    }
}
