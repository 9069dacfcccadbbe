import QtQuick
import QtQuick.Controls.Basic
import Tessavo.Shared.Theme

// A check box with the theme's check textures and a regular dark label at its right.
CheckBox {
    id: control
    property string styleName
    readonly property var themeStyle: Theme.revision >= 0 ? Theme.style("checkBox", styleName) : ({})

    font.family: themeStyle.fontFamily ?? "Roboto"
    font.pixelSize: themeStyle.fontPixelSize ?? 16

    indicator: Image {
        objectName: "checkIcon"
        x: control.leftPadding
        anchors.verticalCenter: parent.verticalCenter
        width: 24
        height: 24
        readonly property string textureName: control.checked ? (control.themeStyle.iconSelected ?? "")
                                                               : (control.themeStyle.iconUnselected ?? "")
        visible: textureName !== ""
        source: visible ? Theme.texture(textureName, control.down ? (control.themeStyle.iconDownColor ?? "#056a57")
                                                                  : (control.themeStyle.iconColor ?? "#1aa39a"))
                        : ""
    }
    contentItem: StyledLabel {
        leftPadding: control.indicator && control.indicator.visible ? control.indicator.width + control.spacing : 0
        text: control.text
        font: control.font
        styleName: control.styleName
    }
}
