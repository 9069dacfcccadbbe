import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tessavo.Receiver.Views
import Tessavo.Receiver.Theme
import Tessavo.Shared.Theme

// Where the home screen goes: the connection's status and the two ways out.
Item {
    id: screen
    required property HomePlaceholderViewModel viewModel
    objectName: "homeView"

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 52
            color: Theme.color("header").valid ? Theme.color("header") : "#1aa39a"
            StyledLabel {
                anchors.centerIn: parent
                styleName: "header"
                text: "Tessavo Receiver"
                color: themeStyle.color ?? "white"
                font.bold: true
                font.pixelSize: 20
            }
        }
        StyledLabel {
            objectName: "lblStatus"
            Layout.fillWidth: true
            Layout.margins: 16
            styleName: StyleNames.LABEL_STATUS
            text: screen.viewModel.status
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
        }
        Item { Layout.fillHeight: true }
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 12
            StyledButton {
                objectName: "btnLogout"
                Layout.fillWidth: true
                styleName: ""
                text: "Log out"
                onClicked: screen.viewModel.logout()
            }
            StyledButton {
                objectName: "btnQuit"
                Layout.fillWidth: true
                styleName: ""
                text: "Quit"
                onClicked: screen.viewModel.quit()
            }
        }
    }
}
