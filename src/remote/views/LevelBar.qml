import QtQuick

// A level from 0 to 100 as a filled bar: the remote shows levels that others measured.
Rectangle {
    id: bar
    property real level: 0
    implicitWidth: 200
    implicitHeight: 12
    radius: 3
    color: "#e6e6e6"
    border.color: "#b0b0b0"

    Rectangle {
        objectName: "levelFill"
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
        width: parent.width * Math.max(0, Math.min(100, bar.level)) / 100
        radius: bar.radius
        color: bar.level > 85 ? "#d9534f" : bar.level > 60 ? "#f0ad4e" : "#1aa39a"
    }
}
