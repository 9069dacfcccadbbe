import QtQuick
import Tessavo.Shared.Controls
import Tessavo.Shared.Theme

// The screen dimmer: black at 40 % over everything, taking every touch and click, with the
// busy indicator in the centre and the message just above it.
Item {
    id: dimmer
    required property BusyIndicatorModel busyModel
    objectName: "dimmer"
    visible: LoadingAnimation.dimmed
    z: 1000

    Rectangle {
        anchors.fill: parent
        color: "black"
        opacity: 0.4
    }
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onWheel: wheel => wheel.accepted = true
    }
    // Keys go nowhere while dimmed.
    Keys.onPressed: event => event.accepted = true
    focus: visible

    BusyIndicator {
        id: busy
        model: dimmer.busyModel
        visible: dimmer.visible
        anchors.centerIn: parent
    }
    Loader {
        // The label is made at the first dimming with a message, and kept.
        active: LoadingAnimation.hasMessageLabel
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: busy.top
        anchors.bottomMargin: 8
        // A dark backing keeps the message readable over whatever control lies under it.
        sourceComponent: Rectangle {
            visible: message.text !== ""
            implicitWidth: message.implicitWidth + 16
            implicitHeight: message.implicitHeight + 8
            radius: 4
            color: Qt.rgba(0, 0, 0, 0.6)
            StyledLabel {
                id: message
                objectName: "lblDimmerMessage"
                anchors.centerIn: parent
                styleName: LoadingAnimation.labelStyleName
                text: LoadingAnimation.message
                color: themeStyle.color ?? "white"
                font.bold: themeStyle.bold ?? true
                horizontalAlignment: Text.AlignHCenter
            }
        }
    }
}
