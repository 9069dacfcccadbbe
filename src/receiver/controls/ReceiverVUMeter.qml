import QtQuick
import Tessavo.Shared.Theme
import Tessavo.Receiver.Controls

// A needle gauge: the face, and one thin bar turned and stretched as the model says.
Item {
    id: root
    required property ReceiverVUMeterModel meterModel
    property color needleColor: "black"
    property string meterImageSource: "VUMeter"
    readonly property bool showsError: meterModel.styleName === "vuMeterError"

    implicitWidth: 150
    implicitHeight: 90

    StyledBackground {
        anchors.fill: parent
        kind: "meter"
        styleName: root.meterModel.styleName
    }
    // The error tint, also when the theme gives the style no colour of its own.
    Rectangle {
        anchors.fill: parent
        visible: root.showsError
        color: "#FFCCCC"
    }
    Image {
        id: ilMeter
        objectName: "ilMeter"
        anchors.fill: parent
        source: root.meterImageSource !== "" ? Theme.texture(root.meterImageSource) : ""
        fillMode: Image.PreserveAspectFit
    }
    Rectangle {
        id: needle
        objectName: "needle"
        readonly property real faceBottom: ilMeter.status === Image.Ready
                                           ? (ilMeter.height + ilMeter.paintedHeight) / 2 : root.height
        width: 3
        height: root.meterModel.needleLength
        x: root.width / 2 - width / 2
        y: faceBottom - 10 - height
        color: root.needleColor
        transformOrigin: Item.Bottom
        rotation: root.meterModel.angleDegrees
        antialiasing: true
    }
    Binding {
        target: root.meterModel
        property: "meterHeight"
        value: root.height
    }
}
