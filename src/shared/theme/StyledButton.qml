import QtQuick
import QtQuick.Controls.Basic
import Tessavo.Shared.Theme

// A button (or, with checkable, a toggle) with the theme's button style of its style name:
// an icon, a label, or both.
Button {
    id: control
    property string styleName
    property string kind: "button"
    readonly property var themeStyle: Theme.revision >= 0 ? Theme.style(kind, styleName) : ({})
    readonly property string iconTexture: themeStyle.icon ?? ""

    padding: themeStyle.padding ?? 8
    font.family: themeStyle.fontFamily ?? "Roboto"
    font.pixelSize: themeStyle.fontPixelSize ?? 16
    font.bold: themeStyle.bold ?? true
    icon.source: iconTexture !== "" ? Theme.texture(iconTexture) : ""
    icon.color: !enabled ? (themeStyle.iconDisabledColor ?? "#9a9a9a")
              : down ? (themeStyle.iconDownColor ?? "#9a9a9a")
              : checked ? (themeStyle.iconSelectedColor ?? "#1aa39a")
              : (themeStyle.iconColor ?? "#333333")
    display: iconTexture !== "" && text === "" ? AbstractButton.IconOnly : AbstractButton.TextBesideIcon

    contentItem: StyledLabel {
        visible: control.text !== ""
        text: control.text
        styleName: control.themeStyle.labelStyle ?? ""
        font: control.font
        color: control.enabled ? (control.themeStyle.color ?? "white") : (control.themeStyle.disabledColor ?? "#dddddd")
        horizontalAlignment: Text.AlignHCenter
    }
    background: StyledBackground {
        implicitWidth: control.themeStyle.width ?? 44
        implicitHeight: control.themeStyle.height ?? 44
        kind: control.kind
        styleName: control.styleName
        enabled: control.enabled
        down: control.down
        selected: control.checked
    }
}
