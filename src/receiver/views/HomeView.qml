import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tessavo.Shared.Theme
import Tessavo.Common.Controls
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

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        HomeHeader {
            Layout.fillWidth: true
            title: "Tessavo Receiver"
            menus: root.viewModel
            moreToolTip: "More: buffer time, remote control, settings"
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
                    model: root.viewModel.microphones.names
                    currentIndex: root.viewModel.microphones.selectedIndex
                    onActivated: (index) => root.viewModel.microphones.selectedIndex = index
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
            HomeMeter {
                id: cueMeter
                label: "Outgoing audio (cue)"
                labelName: "lblOutgoingAudio"
                meterName: "vuMeter"
                meterModel: root.viewModel.outgoingMeter
                meterHeight: root.meterHeight
                LoudnessDisplay {
                    objectName: "loudnessCue"
                    cue: true
                    Layout.alignment: Qt.AlignHCenter
                    Layout.fillWidth: true
                    Layout.maximumWidth: cueMeter.meterMaximumWidth
                }
            }
            HomeMeter {
                id: onAirMeter
                Layout.leftMargin: 24
                label: "Incoming audio (on air)"
                labelName: "lblIncomingAudio"
                meterName: "vuMeterIncoming"
                meterModel: root.viewModel.incomingMeter
                meterHeight: root.meterHeight
                labelDecoration: StyledImage {
                    objectName: "ilNoAudioWarningIcon"
                    styleName: "iconLostAudio"
                    visible: root.viewModel.noAudioWarning
                    width: 24
                    height: 24
                }
                LoudnessDisplay {
                    objectName: "loudnessOnAir"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.fillWidth: true
                    Layout.maximumWidth: onAirMeter.meterMaximumWidth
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
        ConnectionList {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            listModel: root.viewModel.connections
        }

        StatusLine {
            Layout.fillWidth: true
            text: root.viewModel.status
            connectionText: root.viewModel.connectionStatus
            socketText: root.viewModel.socketStatus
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
            onWindowClosed: destroy()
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
        function onAdvancedSettingsRequested(settings) {
            settingsWindow.createObject(root, { settings: settings }).open()
        }
        function onAsRunLogRequested(log) { asRunLogWindow.createObject(root, { log: log }).open() }
    }
}
