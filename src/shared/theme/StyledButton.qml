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
    readonly property color iconTint: !enabled ? (themeStyle.iconDisabledColor ?? "#9a9a9a")
              : down ? (themeStyle.iconDownColor ?? "#9a9a9a")
              : checked ? (themeStyle.iconSelectedColor ?? "#1aa39a")
              : (themeStyle.iconColor ?? "#333333")
    readonly property int iconSize: themeStyle.iconSize ?? 24

    contentItem: Item {
        implicitWidth: content.implicitWidth
        implicitHeight: content.implicitHeight
        Grid {
            id: content
            anchors.centerIn: parent
            // An icon above its label where the style says so, else at its left.
            columns: control.themeStyle.iconPosition === "top" ? 1 : 2
            spacing: control.iconTexture !== "" && control.text !== "" ? 6 : 0
            horizontalItemAlignment: Grid.AlignHCenter
            verticalItemAlignment: Grid.AlignVCenter
            Image {
                objectName: "icon"
                visible: control.iconTexture !== ""
                width: visible ? control.iconSize : 0
                height: visible ? control.iconSize : 0
                fillMode: Image.PreserveAspectFit
                source: visible ? Theme.texture(control.iconTexture, control.iconTint) : ""
            }
            StyledLabel {
                visible: control.text !== ""
                text: control.text
                styleName: control.themeStyle.labelStyle ?? ""
                font: control.font
                color: control.enabled ? (control.checked && control.themeStyle.selectedTextColor
                                          ? control.themeStyle.selectedTextColor
                                          : (control.themeStyle.color ?? "white"))
                                       : (control.themeStyle.disabledColor ?? "#dddddd")
                horizontalAlignment: Text.AlignHCenter
            }
        }
    }
    FocusRing { shown: control.visualFocus }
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
