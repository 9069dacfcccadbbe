import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Tessavo.Common.Views
import Tessavo.Shared.Controls
import Tessavo.Shared.Theme

// The window's root: the navigator that shows one screen at a time, the drop-down bubble,
// the dimmer over everything and the alerts over the dimmer.
Item {
    id: root
    required property Main main
    objectName: "main"
    implicitWidth: 480
    implicitHeight: 720

    // Main makes every screen with its view model and hands it over here.
    function show(screen) {
        navigator.replace(screen, {}, StackView.Immediate)
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.color("background").valid ? Theme.color("background") : "#f2f2f2"
    }
    StackView {
        id: navigator
        objectName: "navigator"
        anchors.fill: parent
    }
    DropdownBubble {
        parent: T.Overlay.overlay
    }
    Dimmer {
        busyModel: root.main.busyIndicator
        anchors.fill: parent
    }
    AlertView {
        parent: T.Overlay.overlay
        presenter: root.main.alerts
    }
}
