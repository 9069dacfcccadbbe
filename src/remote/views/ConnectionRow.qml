import QtQuick
import QtQuick.Layouts
import Tessavo.Shared.Theme
import Tessavo.Remote.Views

// One row of the connection list: number, name, delay, cue (TX), mute and close.
StyledBackground {
    id: rowView
    required property RemoteConnectionRow row
    required property int index
    signal tapped(int index)

    kind: "listItem"
    styleName: row.styleName
    selected: row.active
    implicitHeight: 64
    width: ListView.view ? ListView.view.width : implicitWidth

    // Seen without a theme too: which row is on air.
    Rectangle {
        anchors.fill: parent
        z: -1
        radius: 4
        color: rowView.row.active ? "#d8f0ee" : "#ffffff"
        border.color: "#d0d0d0"
    }

    MouseArea {
        anchors.fill: parent
        enabled: rowView.row.selectable
        onClicked: rowView.tapped(rowView.index)
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 8
        spacing: 10

        StyledLabel {
            objectName: "lblNumber"
            text: rowView.row.number
            Layout.preferredWidth: 24
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            StyledLabel {
                objectName: "lblConnectionName"
                text: rowView.row.name
                font.bold: true
                Layout.fillWidth: true
            }
            StyledLabel {
                objectName: "lblConnectionDelay"
                text: rowView.row.delayText
                color: rowView.row.delayState === "green" ? "#2e9b3e"
                     : rowView.row.delayState === "orange" ? "#e08a00"
                     : rowView.row.delayState === "red" ? "#c9302c" : "#666666"
                font.pixelSize: 13
                Layout.fillWidth: true
            }
        }
        RemoteButton {
            objectName: "btnTX"
            kind: "toggleButton"
            text: "TX"
            checkable: true
            checked: rowView.row.cueOn
            enabled: !rowView.row.empty
            // The shown state follows the slot, not the press.
            onClicked: { checked = Qt.binding(() => rowView.row.cueOn); rowView.row.pressCue() }
        }
        RemoteButton {
            objectName: "btnMuteChannel"
            kind: "toggleButton"
            text: "Mute"
            checkable: true
            checked: rowView.row.muted
            enabled: !rowView.row.empty
            onClicked: { checked = Qt.binding(() => rowView.row.muted); rowView.row.pressMute() }
        }
        RemoteButton {
            objectName: "btnClose"
            text: "\u2715"
            enabled: !rowView.row.empty
            onClicked: rowView.row.pressClose()
        }
    }
}
