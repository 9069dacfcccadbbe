import QtQuick
import QtQuick.Layouts

// The tally of the reporter on air, in a colour that no other state of a row uses.
Rectangle {
    objectName: "lblOnAirTally"
    Layout.preferredWidth: tallyText.implicitWidth + 10
    Layout.preferredHeight: 20
    radius: 3
    color: "#ffc400"
    Text {
        id: tallyText
        anchors.centerIn: parent
        text: "ON AIR"
        color: "#1a1a1a"
        font.family: "Roboto"
        font.pixelSize: 12
        font.bold: true
    }
}
