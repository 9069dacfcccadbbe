import QtQuick
import QtQuick.Controls.Basic
import Tessavo.Shared.Theme

// A label that takes its look from the theme's label style of its style name.
Label {
    id: control
    property string styleName
    readonly property var themeStyle: Theme.revision >= 0 ? Theme.style("label", styleName) : ({})

    font.family: themeStyle.fontFamily ?? "Roboto"
    font.pixelSize: themeStyle.fontPixelSize ?? 16
    font.bold: themeStyle.bold ?? false
    color: enabled ? (themeStyle.color ?? "#333333") : (themeStyle.disabledColor ?? "#9a9a9a")
    horizontalAlignment: themeStyle.horizontalAlignment === "center" ? Text.AlignHCenter
                       : themeStyle.horizontalAlignment === "right" ? Text.AlignRight
                       : Text.AlignLeft
    verticalAlignment: Text.AlignVCenter
    elide: Text.ElideRight
    padding: themeStyle.background ? (themeStyle.padding ?? 4) : 0
    background: StyledBackground {
        visible: control.themeStyle.background !== undefined
        kind: "label"
        styleName: control.styleName
    }
}
