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

    Rectangle {
        anchors.fill: parent
        color: Theme.color("background").valid ? Theme.color("background") : "#f2f2f2"
    }
    // The navigator makes every screen with its view model; the stack shows the one it shows.
    StackView {
        id: stack
        objectName: "navigator"
        readonly property Item screen: root.main.navigator.currentScreen
        anchors.fill: parent
        onScreenChanged: if (screen) replace(screen, {}, StackView.Immediate)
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
