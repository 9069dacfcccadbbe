import QtQuick
import QtQuick.Window
import QtQuick.Controls
import QtQuick.Layouts
import Tessavo.Shared.Theme
import Tessavo.Common.Controls

// One row of a connection list: number, picture, name, delay with its milliseconds and the
// graph of its last minute, and the TX, mute, preview and close buttons. Behaviour is the row
// model's; a tap outside the buttons selects the row.
Item {
    id: root
    required property int index
    required property ConnectionListModel listModel

    property string customConnectionLabelStyleName: ""
    property string customNumberLabelStyleName: "labelBoldHeading"
    property string customUserIconStyleName: "iconUserLarge"
    property string customCloseButtonStyleName: rowModel.styleName === "channelSlotActive"
                                                ? "buttonDeleteLight" : "buttonDelete"
    property string customLayoutGroupStyleName: rowModel.styleName === "channelSlotActive"
                                                ? "layoutGroupActiveConnectionName"
                                                : "layoutGroupInactiveConnectionName"
    readonly property alias rowModel: rowModel
    readonly property bool selected: listModel.selectedIndex === index

    // Below this width for the number, picture and name, the buttons take a second line, so
    // that the name stays readable and no button shrinks.
    readonly property real minimumInfoWidth: 40 + 56 + 12 + 232
    readonly property bool twoLines: width - 12 - 6 - buttonBar.implicitWidth < minimumInfoWidth

    objectName: "connectionRow" + (index + 1)
    implicitHeight: twoLines ? 72 + 50 : 72
    implicitWidth: 480

    ConnectionRowModel {
        id: rowModel
        list: root.listModel
        index: root.index
        customDelayLabelDefaultStyleName: "labelDark"
        customGreenDelayLabelStyleName: "labelGreen"
        customOrangeDelayLabelStyleName: "labelOrange"
        customRedDelayLabelStyleName: "labelRed"
    }

    StyledBackground {
        anchors.fill: parent
        styleName: rowModel.styleName
        selected: root.selected
    }
    // The row the keyboard is on while the list has the focus: Enter puts it on air.
    FocusRing {
        anchors.margins: 1
        shown: root.ListView.isCurrentItem && root.Window.activeFocusItem === root
    }
    // Taps that no button takes select the row.
    MouseArea {
        objectName: "rowTapArea"
        anchors.fill: parent
        onClicked: rowModel.tap()
    }

    RowLayout {
        id: infoBar
        x: 6
        y: 6
        width: root.twoLines ? root.width - 12 : root.width - 18 - buttonBar.implicitWidth
        height: 60
        spacing: 6

        Item {
            objectName: "lgNumber"
            Layout.preferredWidth: 40
            Layout.fillHeight: true
            StyledBackground { anchors.fill: parent; styleName: root.customLayoutGroupStyleName }
            StyledLabel {
                objectName: "lblNumber"
                anchors.centerIn: parent
                styleName: root.customNumberLabelStyleName
                text: rowModel.number
            }
        }
        Item {
            objectName: "lgIcon"
            Layout.preferredWidth: 56
            Layout.fillHeight: true
            StyledBackground { anchors.fill: parent; styleName: root.customLayoutGroupStyleName }
            StyledImage {
                objectName: "ilUserIcon"
                anchors.centerIn: parent
                width: 48
                height: 48
                styleName: root.customUserIconStyleName
                visible: !rowModel.hasPicture
            }
            UserPictureItem {
                objectName: "ilUserPicture"
                anchors.centerIn: parent
                width: 48
                height: 48
                image: rowModel.picture
                visible: rowModel.hasPicture
            }
        }
        Item {
            objectName: "lgConnectionName"
            Layout.fillWidth: true
            Layout.fillHeight: true
            StyledBackground { anchors.fill: parent; styleName: root.customLayoutGroupStyleName }
            // A line whose reporter has stopped keeping itself alive is tinted as lost.
            Rectangle {
                objectName: "lgNoContact"
                anchors.fill: parent
                visible: rowModel.stale
                color: "#FFCCCC"
            }
            ColumnLayout {
                objectName: "vlConnectionName"
                anchors.fill: parent
                anchors.leftMargin: 8
                spacing: 0
                // The lines sit in the middle, "Empty" alone too.
                Item { Layout.fillHeight: true }
                RowLayout {
                    spacing: 6
                    Layout.fillWidth: true
                    Layout.rightMargin: 8
                    StyledLabel {
                        id: lblConnectionName
                        objectName: "lblConnectionName"
                        Layout.fillWidth: true
                        styleName: root.customConnectionLabelStyleName
                        font.bold: true
                        text: rowModel.name
                        elide: Text.ElideRight
                        // The whole name when the row cuts it.
                        HoverHandler { id: nameHover }
                        ToolTip.visible: nameHover.hovered && truncated
                        ToolTip.text: text
                        ToolTip.delay: 500
                    }
                    // The tally: the one reporter on air.
                    OnAirTally { visible: rowModel.onAir }
                }
                RowLayout {
                    spacing: 6
                    Layout.fillWidth: true
                    Layout.maximumWidth: parent.width - 8
                    StyledLabel {
                        id: lblConnectionDelay
                        objectName: "lblConnectionDelay"
                        readonly property bool onAir: rowModel.onAir
                        styleName: rowModel.delayLabelStyleName
                        text: rowModel.delayText
                        // The delay's colour stays readable on the on-air row's dark group.
                        leftPadding: onAir ? 4 : 0
                        rightPadding: onAir ? 4 : 0
                        background: Rectangle {
                            visible: parent.onAir && parent.text !== ""
                            color: "white"
                            radius: 3
                        }
                    }
                    StyledLabel {
                        objectName: "lblConnectionDelayMs"
                        styleName: "labelDark"
                        text: rowModel.delayMsText
                        visible: text !== ""
                        leftPadding: lblConnectionDelay.leftPadding
                        rightPadding: lblConnectionDelay.rightPadding
                        background: Rectangle {
                            visible: lblConnectionDelay.onAir
                            color: "white"
                            radius: 3
                        }
                    }
                    StyledLabel {
                        objectName: "lblCueUnheard"
                        styleName: "labelRed"
                        text: "Cue not heard"
                        visible: rowModel.cueUnheard
                        leftPadding: lblConnectionDelay.leftPadding
                        rightPadding: lblConnectionDelay.rightPadding
                        background: Rectangle {
                            visible: lblConnectionDelay.onAir
                            color: "white"
                            radius: 3
                        }
                    }
                    Rectangle {
                        objectName: "lgDelayHistory"
                        // Takes the room the delay texts leave, up to a wide minute of delay.
                        Layout.fillWidth: true
                        Layout.minimumWidth: 40
                        Layout.maximumWidth: 360
                        Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                        Layout.preferredHeight: 18
                        color: "white"
                        visible: rowModel.hasSlot
                        radius: 2
                        DelayGraphItem {
                            objectName: "delayHistoryGraph"
                            anchors.fill: parent
                            anchors.margins: 2
                            row: rowModel
                        }
                    }
                }
                Item { Layout.fillHeight: true }
            }
        }
    }
    // The buttons keep their size: beside the name while it stays readable, else on a second
    // line at the right.
    RowLayout {
        id: buttonBar
        x: root.width - 6 - implicitWidth
        y: root.twoLines ? 72 : 6
        height: root.twoLines ? 44 : 60
        spacing: 6
        StyledButton {
            objectName: "btnTX"
            kind: "toggleButton"
            styleName: "buttonTX"
            text: "TX"
            Layout.preferredWidth: 64
            Layout.fillHeight: true
            checkable: false
            checked: rowModel.txOn
            enabled: rowModel.txEnabled
            onClicked: rowModel.pressTX()
            ToolTip.visible: hovered && enabled
            ToolTip.text: rowModel.txOn ? "Stop the cue to " + rowModel.name : "Send the cue to " + rowModel.name
            ToolTip.delay: 500
        }
        StyledButton {
            objectName: "btnMuteChannel"
            kind: "toggleButton"
            styleName: "buttonTX"
            text: rowModel.muteOn ? "Unmute" : "Mute"
            Layout.preferredWidth: 80
            Layout.fillHeight: true
            visible: rowModel.enableMuteChannel
            checkable: false
            checked: rowModel.muteOn
            enabled: rowModel.hasSlot
            onClicked: rowModel.pressMute()
            ToolTip.visible: hovered && enabled
            ToolTip.text: (rowModel.muteOn ? "Unmute " : "Mute ") + rowModel.name
            ToolTip.delay: 500
        }
        StyledButton {
            objectName: "btnPreview"
            kind: "toggleButton"
            styleName: "buttonTX"
            Layout.preferredWidth: 52
            Layout.fillHeight: true
            visible: rowModel.previewAvailable
            checkable: false
            checked: rowModel.previewOn
            enabled: rowModel.previewEnabled || rowModel.previewOn
            onClicked: rowModel.pressPreview()
            ToolTip.visible: hovered && enabled
            ToolTip.text: rowModel.previewOn ? "End the preview" : "Preview on the preview device"
            ToolTip.delay: 500
            Image {
                anchors.centerIn: parent
                width: 24
                height: 24
                source: "Headphones.svg"
                sourceSize: Qt.size(48, 48)
                opacity: parent.enabled ? 1 : 0.4
            }
        }
        StyledButton {
            objectName: "btnClose"
            styleName: root.customCloseButtonStyleName
            text: iconTexture === "" ? "\u2715" : ""
            Layout.preferredWidth: 44
            Layout.fillHeight: true
            enabled: rowModel.closeEnabled
            onClicked: rowModel.pressClose()
            ToolTip.visible: hovered && enabled
            ToolTip.text: "Remove " + rowModel.name
            ToolTip.delay: 500
        }
    }
}
