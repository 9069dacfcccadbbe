import QtQuick
import QtQuick.Controls.Basic
import Tessavo.Shared.Theme

// A check box with the theme's check textures and a regular dark label at its right. Without
// check textures it draws a plain box and tick, so its state always shows.
CheckBox {
    id: control
    property string styleName
    readonly property var themeStyle: Theme.revision >= 0 ? Theme.style("checkBox", styleName) : ({})
    readonly property color boxColor: down ? (themeStyle.iconDownColor ?? "#056a57")
                                           : (themeStyle.iconColor ?? "#1aa39a")

    font.family: themeStyle.fontFamily ?? "Roboto"
    font.pixelSize: themeStyle.fontPixelSize ?? 16
    // The box lines up with the inputs and labels above and below it.
    leftPadding: 0

    indicator: Item {
        objectName: "checkIcon"
        x: control.leftPadding
        anchors.verticalCenter: parent.verticalCenter
        width: 24
        height: 24
        readonly property string textureName: control.checked ? (control.themeStyle.iconSelected ?? "")
                                                               : (control.themeStyle.iconUnselected ?? "")
        Image {
            objectName: "checkTexture"
            anchors.fill: parent
            visible: parent.textureName !== ""
            source: visible ? Theme.texture(parent.textureName, control.boxColor) : ""
        }
        Rectangle {
            objectName: "checkBoxDrawn"
            anchors.fill: parent
            anchors.margins: 3
            visible: parent.textureName === ""
            radius: 3
            color: control.checked ? control.boxColor : "transparent"
            border.color: control.boxColor
            border.width: 2
            Canvas {
                id: tick
                anchors.fill: parent
                visible: control.checked
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.reset()
                    ctx.strokeStyle = "white"
                    ctx.lineWidth = 2.5
                    ctx.lineCap = "round"
                    ctx.lineJoin = "round"
                    ctx.beginPath()
                    ctx.moveTo(width * 0.2, height * 0.52)
                    ctx.lineTo(width * 0.42, height * 0.74)
                    ctx.lineTo(width * 0.8, height * 0.28)
                    ctx.stroke()
                }
                onWidthChanged: requestPaint()
                onHeightChanged: requestPaint()
            }
        }
    }
    FocusRing { shown: control.visualFocus }
    contentItem: StyledLabel {
        leftPadding: control.indicator ? control.indicator.width + control.spacing : 0
        text: control.text
        font: control.font
        styleName: control.styleName
    }
}
