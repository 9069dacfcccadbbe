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
}
