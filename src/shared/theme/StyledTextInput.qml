import QtQuick
import QtQuick.Controls.Basic
import Tessavo.Shared.Theme

// A text input with the theme's "TextInput" skins; errorString, when not empty, marks the
// input and is shown under it.
TextField {
    id: control
    property string styleName
    property string errorString
    readonly property var themeStyle: Theme.revision >= 0 ? Theme.style("textInput", styleName) : ({})

    font.family: themeStyle.fontFamily ?? "Roboto"
    font.pixelSize: themeStyle.fontPixelSize ?? 16
    color: themeStyle.color ?? "#333333"
    selectByMouse: true
    background: StyledBackground {
        implicitWidth: 200
        implicitHeight: 40
        kind: "textInput"
        styleName: control.styleName
        down: control.activeFocus
        selected: control.errorString !== ""
    }
}
