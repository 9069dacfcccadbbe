import QtQuick
import QtQuick.Controls.Basic
import Tessavo.Shared.Theme

// A home screen's drop-down menu in the theme's bubble: entries as {text, enabled}, given at
// each opening; a chosen entry is told by its text.
Menu {
    id: menu
    property var entries: []
    signal chosen(string text)

    // The theme's bubble, with room around the entries.
    padding: 4
    background: StyledBackground { implicitWidth: 240; styleName: "callout" }
    Repeater {
        model: menu.entries
        MenuItem {
            required property var modelData
            objectName: "menuEntry_" + modelData.text
            text: modelData.text
            enabled: modelData.enabled
            font.family: "Roboto"
            font.pixelSize: 16
            contentItem: StyledLabel {
                text: parent.text
                font: parent.font
                enabled: parent.enabled
                leftPadding: 4
            }
            onTriggered: menu.chosen(modelData.text)
        }
    }
}
