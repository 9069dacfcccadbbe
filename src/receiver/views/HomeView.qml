import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tessavo.Shared.Theme
import Tessavo.Receiver.Controls
import Tessavo.Receiver.Views

// The receiver's working screen: header with the account and More menus, the microphone
// picker, the outgoing and incoming meters, the connection list and the status line.
Item {
    id: root
    objectName: "homeView"
    // The meters grow with a tall window, keeping their proportions; the list keeps the rest.
    readonly property real meterHeight: Math.max(110, Math.min(170, 110 + (height - 720) / 3))
    required property HomeViewModel viewModel

    implicitWidth: 640
    implicitHeight: 720

    Rectangle { anchors.fill: parent; color: (Theme.revision >= 0 ? Theme.color("background") : "white") }

    component DropdownMenu: Menu {
        id: menu
        property var entries: []
        // The theme's bubble, with room around the entries.
        padding: 4
        background: StyledBackground { implicitWidth: 240; styleName: "callout" }
        Repeater {
            model: menu.entries
            MenuItem {
                required property var modelData
                objectName: "menuEntry_" + modelData.text
                text: modelData.text
                enabled: modelData.enabled
                font.family: "Roboto"
                font.pixelSize: 16
                contentItem: StyledLabel {
                    text: parent.text
                    font: parent.font
                    enabled: parent.enabled
                    leftPadding: 4
                }
                onTriggered: root.viewModel.choose(modelData.text)
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            objectName: "header"
            Layout.fillWidth: true
            implicitHeight: 56
            color: (Theme.revision >= 0 ? Theme.color("header") : "white")
            StyledButton {
                id: btnAccount
                objectName: "btnAccount"
                anchors.left: parent.left
                anchors.leftMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                styleName: "buttonAccount"
                text: iconTexture === "" ? "\u2630" : ""
                onClicked: { accountMenu.entries = root.viewModel.accountMenu(); accountMenu.popup(btnAccount, 0, btnAccount.height) }
                ToolTip.visible: hovered
                ToolTip.text: "Account: log out or quit"
                ToolTip.delay: 500
                DropdownMenu { id: accountMenu; objectName: "accountMenu" }
            }
            StyledLabel {
                anchors.centerIn: parent
                text: "Tessavo Receiver"
                color: "white"
                font.bold: true
                font.pixelSize: 20
            }
            StyledButton {
                id: btnMore
                objectName: "btnMore"
                anchors.right: parent.right
                anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                styleName: "buttonEllipsisLight"
                text: iconTexture === "" ? "\u22ee" : ""
                onClicked: { moreMenu.entries = root.viewModel.moreMenu(); moreMenu.popup(btnMore, btnMore.width - moreMenu.width, btnMore.height) }
                ToolTip.visible: hovered
                ToolTip.text: "More: buffer time, remote control, settings"
                ToolTip.delay: 500
                DropdownMenu { id: moreMenu; objectName: "moreMenu" }
            }
        }

        // The microphone and, beside it, the device the audio on air plays on.
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12
            spacing: 12
            ColumnLayout {
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                spacing: 6
                StyledLabel { objectName: "lblSelectInputDevice"; text: "Microphone (cue)"; font.bold: true; Layout.fillWidth: true; elide: Text.ElideRight }
                ComboBox {
                    objectName: "plMicrophones"
                    Layout.fillWidth: true
                    enabled: root.viewModel.built
                    model: root.viewModel.microphoneNames
                    currentIndex: root.viewModel.selectedMicrophone
                    onActivated: (index) => root.viewModel.selectedMicrophone = index
                    font.family: "Roboto"
                    font.pixelSize: 16
                }
            }
            ColumnLayout {
                readonly property var outputs: root.viewModel.outputs
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                spacing: 6
                visible: outputs !== null
                StyledLabel { objectName: "lblSelectOutputDevice"; text: "Programme output"; font.bold: true; Layout.fillWidth: true; elide: Text.ElideRight }
                ComboBox {
                    objectName: "plProgrammeOutputs"
                    Layout.fillWidth: true
                    model: parent.outputs ? parent.outputs.names : []
                    currentIndex: parent.outputs ? parent.outputs.programmeIndex : -1
                    onActivated: (index) => parent.outputs.programmeIndex = index
                    font.family: "Roboto"
                    font.pixelSize: 16
                }
            }
        }

        // The meters share the width: a narrow window shrinks them rather than cutting one off.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            spacing: 0
            // Equal room either side keeps the pair centred when the meters reach their widest.
            Item { Layout.fillWidth: true; Layout.preferredWidth: 0 }
            ColumnLayout {
                Layout.fillWidth: true
                StyledLabel { objectName: "lblOutgoingAudio"; text: "Outgoing audio (cue)"; Layout.alignment: Qt.AlignHCenter }
                ReceiverVUMeter {
                    objectName: "vuMeter"
                    meterModel: root.viewModel.outgoingMeter
                    needleColor: (Theme.revision >= 0 ? Theme.color("accent") : "white")
                    Layout.alignment: Qt.AlignHCenter
                    // Wide enough for the needle's longest reach at either end.
                    Layout.fillWidth: true
                    Layout.minimumWidth: 150
                    Layout.maximumWidth: root.meterHeight * 260 / 110
                    Layout.preferredWidth: Layout.maximumWidth
                    Layout.preferredHeight: root.meterHeight
                }
                LoudnessDisplay {
                    objectName: "loudnessCue"
                    cue: true
                    Layout.alignment: Qt.AlignHCenter
                    Layout.fillWidth: true
                    Layout.maximumWidth: root.meterHeight * 260 / 110
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 24
                StyledLabel {
                    objectName: "lblIncomingAudio"
                    text: "Incoming audio (on air)"
                    Layout.alignment: Qt.AlignHCenter
                    // Beside the label, outside the layout: the label stays over its meter.
                    StyledImage {
                        objectName: "ilNoAudioWarningIcon"
                        styleName: "iconLostAudio"
                        visible: root.viewModel.noAudioWarning
                        anchors.left: parent.right
                        anchors.leftMargin: 6
                        anchors.verticalCenter: parent.verticalCenter
                        width: 24
                        height: 24
                    }
                }
                ReceiverVUMeter {
                    objectName: "vuMeterIncoming"
                    meterModel: root.viewModel.incomingMeter
                    needleColor: (Theme.revision >= 0 ? Theme.color("accent") : "white")
                    Layout.alignment: Qt.AlignHCenter
                    // Wide enough for the needle's longest reach at either end.
                    Layout.fillWidth: true
                    Layout.minimumWidth: 150
                    Layout.maximumWidth: root.meterHeight * 260 / 110
                    Layout.preferredWidth: Layout.maximumWidth
                    Layout.preferredHeight: root.meterHeight
                }
                LoudnessDisplay {
                    objectName: "loudnessOnAir"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.fillWidth: true
                    Layout.maximumWidth: root.meterHeight * 260 / 110
                }
            }
            Item { Layout.fillWidth: true; Layout.preferredWidth: 0 }
        }

        StyledLabel {
            objectName: "lblConnectedUsers"
            text: "Connected users"
            font.bold: true
            Layout.leftMargin: 12
            Layout.topMargin: 12
        }
        ListView {
            id: lConnections
            objectName: "lConnections"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            clip: true
            spacing: 4
            model: root.viewModel.connections
            reuseItems: true
            // By keyboard: Tab reaches the list, Up and Down move between rows, Enter puts the
            // row on air as a click on it would.
            activeFocusOnTab: true
            keyNavigationEnabled: true
            highlightFollowsCurrentItem: false
            Keys.onReturnPressed: if (currentItem) currentItem.rowModel.tap()
            Keys.onEnterPressed: if (currentItem) currentItem.rowModel.tap()
            // A list that runs past the window shows that it scrolls.
            ScrollBar.vertical: ScrollBar {
                objectName: "sbConnections"
                width: 8
                policy: lConnections.contentHeight > lConnections.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
            }
            delegate: ConnectionListItemRenderer {
                // A gutter for the scroll bar, so that it never covers a row's buttons.
                width: lConnections.width - 10
                listModel: root.viewModel.connections
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: Math.max(32, statusLayout.implicitHeight + 12)
            color: (Theme.revision >= 0 ? Theme.color("lightAccent") : "white")
            // The whole line as one item; shown as its two items, the connection's and the
            // socket's, side by side while both fit and one above the other when not.
            Item {
                id: lblStatus
                objectName: "lblStatus"
                property string text: root.viewModel.status
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                GridLayout {
                    id: statusLayout
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    columns: lblConnectionStatus.implicitWidth + lblSocketStatus.implicitWidth + 25 <= width ? 3 : 1
                    columnSpacing: 12
                    rowSpacing: 2
                    StyledLabel {
                        id: lblConnectionStatus
                        objectName: "lblConnectionStatus"
                        Layout.fillWidth: true
                        text: root.viewModel.connectionStatus
                        font.pixelSize: 14
                        elide: Text.ElideRight
                    }
                    Rectangle {
                        visible: statusLayout.columns > 1 && lblSocketStatus.text !== ""
                        implicitWidth: 1
                        implicitHeight: 14
                        color: lblConnectionStatus.color
                        opacity: 0.5
                    }
                    StyledLabel {
                        id: lblSocketStatus
                        objectName: "lblSocketStatus"
                        Layout.fillWidth: statusLayout.columns === 1
                        visible: text !== ""
                        text: root.viewModel.socketStatus
                        font.pixelSize: 14
                        elide: Text.ElideRight
                    }
                }
                HoverHandler { id: statusHover }
                ToolTip.visible: statusHover.hovered && (lblConnectionStatus.truncated || lblSocketStatus.truncated)
                ToolTip.text: text
                ToolTip.delay: 500
            }
        }
    }

    NumericStepperDialog {
        id: bufferTimeDialog
        objectName: "bufferTimeDialog"
        title: "Buffer Time"
        message: "Buffer time (seconds):"
        onAccepted: (value) => root.viewModel.applyBufferTime(value)
    }
    SocketSetupDialog {
        id: socketDialog
        onStarted: root.viewModel.startSocket(port, ip)
    }
    BrowserControlDialog { id: browserControlDialog }
    Component {
        id: asRunLogWindow
        AsRunLogWindow { onWindowClosed: destroy() }
    }
    Component {
        id: settingsWindow
        AdvancedSettingsWindow {
            onWindowClosed: { root.viewModel.advancedSettingsClosed(); destroy() }
        }
    }
    Connections {
        target: root.viewModel
        function onBufferTimeDialogRequested(value, maximum, step) {
            bufferTimeDialog.numericStepper.minimum = 0
            bufferTimeDialog.numericStepper.maximum = maximum
            bufferTimeDialog.numericStepper.step = step
            bufferTimeDialog.numericStepper.realValue = value
            bufferTimeDialog.open()
        }
        function onSocketDialogRequested() { socketDialog.open() }
        function onBrowserControlRequested() { browserControlDialog.open() }
        function onAdvancedSettingsRequested() { settingsWindow.createObject(root).open() }
        function onAsRunLogRequested() { asRunLogWindow.createObject(root).open() }
    }
}
