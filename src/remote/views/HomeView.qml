import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tessavo.Shared.Theme
import Tessavo.Remote.Views

// The remote's home screen: header with the account and More menus, the running receiver's
// microphone level and the on-air user's level, the connection list and the status line.
Item {
    id: home
    required property RemoteHomeViewModel viewModel
    implicitWidth: 420
    implicitHeight: 560

    Rectangle {
        anchors.fill: parent
        color: "#f4f4f4"
    }
    StyledBackground {
        anchors.fill: parent
        kind: "background"
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        StyledBackground {
            objectName: "header"
            kind: "header"
            Layout.fillWidth: true
            implicitHeight: 52
            Rectangle {
                z: -1
                anchors.fill: parent
                color: "#136f69"
            }
            RemoteButton {
                id: accountButton
                objectName: "btnAccount"
                text: "Account"
                anchors { left: parent.left; leftMargin: 6; verticalCenter: parent.verticalCenter }
                onClicked: accountMenu.open()
                Menu {
                    id: accountMenu
                    objectName: "accountMenu"
                    y: accountButton.height
                    Instantiator {
                        model: home.viewModel.accountMenuEntries
                        delegate: MenuItem {
                            required property string modelData
                            objectName: "menuEntry_" + modelData
                            text: modelData
                            onTriggered: home.viewModel.chooseAccountEntry(modelData)
                        }
                        onObjectAdded: (index, object) => accountMenu.insertItem(index, object)
                        onObjectRemoved: (index, object) => accountMenu.removeItem(object)
                    }
                }
            }
            StyledLabel {
                objectName: "lblTitle"
                anchors.centerIn: parent
                text: home.viewModel.title
                font.bold: true
                font.pixelSize: 18
                color: "white"
            }
            RemoteButton {
                id: moreButton
                objectName: "btnMore"
                text: "More"
                anchors { right: parent.right; rightMargin: 6; verticalCenter: parent.verticalCenter }
                onClicked: {
                    moreEntries.model = home.viewModel.moreMenuEntries()
                    moreMenu.open()
                }
                Menu {
                    id: moreMenu
                    objectName: "moreMenu"
                    y: moreButton.height
                    Instantiator {
                        id: moreEntries
                        model: []
                        delegate: MenuItem {
                            required property string modelData
                            objectName: "menuEntry_" + modelData
                            text: modelData
                            onTriggered: home.viewModel.chooseMoreEntry(modelData)
                        }
                        onObjectAdded: (index, object) => moreMenu.insertItem(index, object)
                        onObjectRemoved: (index, object) => moreMenu.removeItem(object)
                    }
                }
            }
        }

        GridLayout {
            columns: 2
            columnSpacing: 12
            rowSpacing: 8
            Layout.fillWidth: true
            Layout.margins: 12
            StyledLabel { objectName: "lblOutgoingAudio"; text: "Receiver microphone" }
            LevelBar {
                objectName: "vuMeter"
                level: home.viewModel.outgoingLevel
                Layout.fillWidth: true
            }
            StyledLabel { objectName: "lblIncomingAudio"; text: "On air" }
            LevelBar {
                objectName: "vuMeterIncoming"
                level: home.viewModel.incomingLevel
                Layout.fillWidth: true
            }
        }

        StyledLabel {
            objectName: "lblConnectedUsers"
            text: "Connected users"
            font.bold: true
            Layout.leftMargin: 12
        }

        ListView {
            id: list
            objectName: "lConnections"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 8
            clip: true
            spacing: 4
            model: home.viewModel.rows
            currentIndex: home.viewModel.selectedRow
            delegate: ConnectionRow {
                required property var modelData
                row: modelData
                onTapped: (index) => home.viewModel.selectRow(index)
            }
        }

        StyledLabel {
            objectName: "lblStatus"
            text: home.viewModel.status
            font.pixelSize: 13
            Layout.fillWidth: true
            Layout.margins: 8
        }
    }
}
