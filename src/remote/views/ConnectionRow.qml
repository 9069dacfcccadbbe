import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessavo.Shared.Theme
import Tessavo.Remote.Views

// One row of the connection list: number, name with the on-air tally, delay, cue (TX), mute
// and close, in the looks of the receiver's rows, so that both home screens read alike.
Item {
    id: rowView
    required property RemoteConnectionRow row
    required property int index
    signal tapped(int index)

    readonly property bool onAir: row.active

    implicitHeight: 72
    implicitWidth: 420
    width: ListView.view ? ListView.view.width : implicitWidth

    // Seen without a theme too: which row is on air.
    Rectangle {
        anchors.fill: parent
        radius: 4
        color: rowView.onAir ? "#d8f0ee" : "#ffffff"
        border.color: "#d0d0d0"
    }
    StyledBackground {
        anchors.fill: parent
        styleName: rowView.row.styleName
    }

    MouseArea {
        anchors.fill: parent
        enabled: rowView.row.selectable
        onClicked: rowView.tapped(rowView.index)
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 6
        spacing: 6

        Item {
            Layout.preferredWidth: 40
            Layout.fillHeight: true
            StyledBackground {
                anchors.fill: parent
                styleName: rowView.onAir ? "layoutGroupActiveConnectionName"
                                         : "layoutGroupInactiveConnectionName"
            }
            StyledLabel {
                objectName: "lblNumber"
                anchors.centerIn: parent
                styleName: "labelBoldHeading"
                text: rowView.row.number
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            StyledBackground {
                anchors.fill: parent
                styleName: rowView.onAir ? "layoutGroupActiveConnectionName"
                                         : "layoutGroupInactiveConnectionName"
            }
            ColumnLayout {
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                spacing: 0
                Item { Layout.fillHeight: true }
                RowLayout {
                    spacing: 6
                    Layout.fillWidth: true
                    StyledLabel {
                        objectName: "lblConnectionName"
                        Layout.fillWidth: true
                        font.bold: true
                        text: rowView.row.name
                        elide: Text.ElideRight
                        HoverHandler { id: nameHover }
                        ToolTip.visible: nameHover.hovered && truncated
                        ToolTip.text: text
                        ToolTip.delay: 500
                    }
                    // The tally: the one reporter on air.
                    OnAirTally { visible: rowView.onAir }
                }
                StyledLabel {
                    objectName: "lblConnectionDelay"
                    styleName: rowView.row.delayLabelStyleName
                    text: rowView.row.delayText
                    // The delay's colour stays readable on the on-air row's dark group.
                    leftPadding: rowView.onAir ? 4 : 0
                    rightPadding: rowView.onAir ? 4 : 0
                    background: Rectangle {
                        visible: rowView.onAir && parent.text !== ""
                        color: "white"
                        radius: 3
                    }
                }
                Item { Layout.fillHeight: true }
            }
        }
        StyledButton {
            objectName: "btnTX"
            kind: "toggleButton"
            styleName: "buttonTX"
            text: "TX"
            Layout.preferredWidth: 64
            Layout.fillHeight: true
            checkable: false
            checked: rowView.row.cueOn
            enabled: !rowView.row.empty
            onClicked: rowView.row.pressCue()
            ToolTip.visible: hovered && enabled
            ToolTip.text: rowView.row.cueOn ? "Stop the cue to " + rowView.row.name
                                            : "Send the cue to " + rowView.row.name
            ToolTip.delay: 500
        }
        StyledButton {
            objectName: "btnMuteChannel"
            kind: "toggleButton"
            styleName: "buttonTX"
            text: rowView.row.muted ? "Unmute" : "Mute"
            Layout.preferredWidth: 80
            Layout.fillHeight: true
            visible: rowView.row.enableMuteChannel
            checkable: false
            checked: rowView.row.muted
            enabled: !rowView.row.empty
            onClicked: rowView.row.pressMute()
            ToolTip.visible: hovered && enabled
            ToolTip.text: (rowView.row.muted ? "Unmute " : "Mute ") + rowView.row.name
            ToolTip.delay: 500
        }
        StyledButton {
            objectName: "btnClose"
            styleName: rowView.onAir ? "buttonDeleteLight" : "buttonDelete"
            text: iconTexture === "" ? "\u2715" : ""
            Layout.preferredWidth: 44
            Layout.fillHeight: true
            enabled: !rowView.row.empty
            onClicked: rowView.row.pressClose()
            ToolTip.visible: hovered && enabled
            ToolTip.text: "Remove " + rowView.row.name
            ToolTip.delay: 500
        }
    }
}
