import QtQuick
import Tessavo.Shared.Theme

// A themed button that stays readable where the theme gives it no background: on, off and
// disabled show as plain colours behind the theme's own skin, and its label keeps a colour
// that reads on both (the theme's light disabled label vanished on its light disabled skin).
StyledButton {
    id: button
    Rectangle {
        z: -2
        anchors.fill: parent
        radius: 4
        color: !button.enabled ? "#c8cfcf" : button.checked ? "#1aa39a" : "#6f7f7f"
    }
    contentItem: StyledLabel {
        text: button.text
        font: button.font
        color: button.enabled ? "white" : "#7a8585"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
