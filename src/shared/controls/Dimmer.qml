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
        sourceComponent: StyledLabel {
            objectName: "lblDimmerMessage"
            styleName: LoadingAnimation.labelStyleName
            text: LoadingAnimation.message
            visible: text !== ""
            color: themeStyle.color ?? "white"
            font.bold: themeStyle.bold ?? true
            horizontalAlignment: Text.AlignHCenter
        }
    }
}
