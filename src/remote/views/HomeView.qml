import QtQuick
import QtQuick.Layouts
import Tessavo.Shared.Theme
import Tessavo.Common.Controls
import Tessavo.Remote.Views

// The remote's home screen, in the receiver's header, meters, rows and status line: the
// running receiver's microphone level and the on-air user's level, the connection list and
// the status line. No microphone picker and no lost-audio warning: the remote has neither.
Item {
    id: root
    objectName: "remoteHomeView"
    // The meters grow with a tall window, keeping their proportions; the list keeps the rest.
    readonly property real meterHeight: Math.max(110, Math.min(170, 110 + (height - 720) / 3))
    required property RemoteHomeViewModel viewModel

    implicitWidth: 480
    implicitHeight: 720

    Rectangle { anchors.fill: parent; color: (Theme.revision >= 0 ? Theme.color("background") : "white") }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        HomeHeader {
            Layout.fillWidth: true
            title: root.viewModel.title
            menus: root.viewModel
            moreToolTip: "More: version and updates"
        }

        // The meters share the width: a narrow window shrinks them rather than cutting one off.
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 12
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            spacing: 0
            // Equal room either side keeps the pair centred when the meters reach their widest.
            Item { Layout.fillWidth: true; Layout.preferredWidth: 0 }
            HomeMeter {
                label: "Receiver microphone"
                labelName: "lblOutgoingAudio"
                meterName: "vuMeter"
                meterModel: root.viewModel.outgoingMeter
                meterHeight: root.meterHeight
            }
            HomeMeter {
                Layout.leftMargin: 24
                label: "On air"
                labelName: "lblIncomingAudio"
                meterName: "vuMeterIncoming"
                meterModel: root.viewModel.incomingMeter
                meterHeight: root.meterHeight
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
}
