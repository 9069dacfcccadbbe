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
    // A plain scale while the theme gives no face: drawn once, not per level.
    Canvas {
        id: plainFace
        objectName: "plainFace"
        anchors.fill: parent
        visible: ilMeter.status !== Image.Ready
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            // Ticks end where the needle's tip passes: it grows by half its base per radian.
            const cx = width / 2, cy = height - 10, base = Math.floor(height * 0.66)
            // Within the face, like the needle: the nearest edge along each tick.
            const reach = a => Math.min(Math.abs(Math.sin(a)) < 1e-9 ? Infinity
                                        : Math.sin(a) > 0 ? (width - 4 - cx) / Math.sin(a)
                                        : (4 - cx) / Math.sin(a),
                                        (4 - cy) / -Math.cos(a))
            for (let i = 0; i <= 20; ++i) {
                const angle = -1.21 + i * 0.121
                const tip = Math.min(base + base / 2 * Math.abs(angle), reach(angle)) - 4
                const inner = tip - (i % 2 === 0 ? 10 : 5)
                const a = angle - Math.PI / 2
                ctx.strokeStyle = i >= 16 ? "#c0392b" : "#555555"
                ctx.lineWidth = i % 2 === 0 ? 2 : 1
                ctx.beginPath()
                ctx.moveTo(cx + Math.cos(a) * inner, cy + Math.sin(a) * inner)
                ctx.lineTo(cx + Math.cos(a) * tip, cy + Math.sin(a) * tip)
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
