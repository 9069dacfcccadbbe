import QtQuick

// The keyboard focus of a control: a ring that no state of the theme draws, shown only when
// the focus came from the keyboard.
Rectangle {
    objectName: "focusRing"
    property bool shown: false
    anchors.fill: parent
    anchors.margins: -2
    visible: shown
    color: "transparent"
    border.width: 2
    border.color: "#1f5fd6"
    radius: 4
    z: 10
}
