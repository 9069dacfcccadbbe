import QtQuick
import Tessavo.Shared.Theme

// A nine-slice skin from the theme's background style of its style name; a plain colour
// where the style names no texture.
Item {
    id: control
    property string styleName
    property string kind: "background"
    property bool down: false
    property bool selected: false
    readonly property var themeStyle: Theme.revision >= 0 ? Theme.style(kind, styleName) : ({})
    readonly property string textureName: !enabled && themeStyle.backgroundDisabled ? themeStyle.backgroundDisabled
                                        : selected && themeStyle.backgroundSelected ? themeStyle.backgroundSelected
                                        : down && themeStyle.backgroundDown ? themeStyle.backgroundDown
                                        : (themeStyle.background ?? "")
    readonly property var border: themeStyle.border ?? [8, 8, 8, 8]
    // The skin's colour for its state; none leaves the texture as drawn.
    readonly property var tint: !enabled ? themeStyle.disabledTint
                              : selected && themeStyle.selectedColor !== undefined ? themeStyle.selectedColor
                              : down && themeStyle.downColor !== undefined ? themeStyle.downColor
                              : themeStyle.backgroundColor

    Rectangle {
        anchors.fill: parent
        visible: control.textureName === ""
        color: control.selected ? (control.themeStyle.selectedColor ?? "transparent")
             : control.down ? (control.themeStyle.downColor ?? "transparent")
             : (control.themeStyle.backgroundColor ?? "transparent")
    }
    BorderImage {
        anchors.fill: parent
        visible: control.textureName !== ""
        source: control.textureName === "" ? ""
              : control.tint !== undefined ? Theme.texture(control.textureName, control.tint)
              : Theme.texture(control.textureName)
        rotation: control.themeStyle.rotation ?? 0
        border.left: control.border[0]
        border.top: control.border[1]
        border.right: control.border[2]
        border.bottom: control.border[3]
    }
}
