import QtQuick
import Tessavo.Shared.Theme
import Tessavo.Common.Controls

// A needle gauge: the face, and one thin bar turned and stretched as the model says.
Item {
    id: root
    required property ReceiverVUMeterModel meterModel
    property color needleColor: "black"
    property string meterImageSource: "VUMeter"
    readonly property bool showsError: meterModel.styleName === "vuMeterError"

    implicitWidth: 210
    implicitHeight: 100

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
    // A plain scale while the theme gives no face, drawn where the model puts its ticks:
    // anew when the meter's size changes, not per level.
    Canvas {
        id: plainFace
        objectName: "plainFace"
        readonly property var ticks: root.meterModel.scaleTicks
        anchors.fill: parent
        visible: ilMeter.status !== Image.Ready
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onTicksChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            for (const tick of ticks) {
                ctx.strokeStyle = tick.warning ? "#c0392b" : "#555555"
                ctx.lineWidth = tick.major ? 2 : 1
                ctx.beginPath()
                ctx.moveTo(tick.x1, tick.y1)
                ctx.lineTo(tick.x2, tick.y2)
                ctx.stroke()
            }
        }
    }
    // The face as drawn: the fitted image, or the whole meter for the plain scale.
    readonly property rect faceRect: ilMeter.status === Image.Ready
        ? Qt.rect((width - ilMeter.paintedWidth) / 2, (height - ilMeter.paintedHeight) / 2,
                  ilMeter.paintedWidth, ilMeter.paintedHeight)
        : Qt.rect(0, 0, width, height)
    Rectangle {
        id: needle
        objectName: "needle"
        readonly property real pivotY: root.faceRect.y + root.faceRect.height - 10
        width: 3
        height: root.meterModel.drawnNeedleLength
        x: root.width / 2 - width / 2
        y: pivotY - height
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
    Binding {
        target: root.meterModel
        property: "face"
        value: root.faceRect
    }
    Binding {
        target: root.meterModel
        property: "pivot"
        value: Qt.point(root.width / 2, needle.pivotY)
    }
}
