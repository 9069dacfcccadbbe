import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tessavo.Shared.Controls
import Tessavo.Shared.Theme

// Asks where the remote-control socket listens: a port and an IPv4 address. It checks only
// the characters typed; the socket service judges the values.
AlertDialog {
    id: dialog
    objectName: "socketSetupDialog"
    property string customPortLabelStyleName: ""
    property string customIPLabelStyleName: ""
    property real gap: 12
    readonly property alias port: portInput.text
    readonly property alias ip: ipInput.text
    signal started()

    title: "Socket Remote Control Setup"
    width: Math.min(520, (parent ? parent.width : 520) - 40)
    standardButtons: Dialog.NoButton

    contentItem: ColumnLayout {
        spacing: dialog.gap
        StyledLabel {
            objectName: "lblMessage"
            // A known width, so that the wrapped height counts in the dialog's height.
            Layout.preferredWidth: dialog.availableWidth
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
            text: "By establishing a socket connection to the Receiver, you can control it from an external application. Enter a port and IP address to listen for socket connections (the default values will use the next available port and listen on all IP addresses):"
        }
        RowLayout {
            spacing: 10
            StyledLabel {
                id: portLabel
                objectName: "lblPort"
                // As wide as the address label, so that both inputs start at one place.
                Layout.preferredWidth: Math.ceil(Math.max(implicitWidth, ipLabel.implicitWidth))
                Layout.alignment: Qt.AlignVCenter
                styleName: dialog.customPortLabelStyleName
                text: "Port Number:"
            }
            StyledTextInput {
                id: portInput
                objectName: "tiPort"
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                text: "0"
                maximumLength: 5
                validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
            }
        }
        RowLayout {
            spacing: 10
            StyledLabel {
                id: ipLabel
                objectName: "lblIP"
                Layout.preferredWidth: Math.ceil(Math.max(implicitWidth, portLabel.implicitWidth))
                Layout.alignment: Qt.AlignVCenter
                styleName: dialog.customIPLabelStyleName
                text: "IPv4 Address:"
            }
            StyledTextInput {
                id: ipInput
                objectName: "tiIP"
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                text: "0.0.0.0"
                maximumLength: 15
                validator: RegularExpressionValidator { regularExpression: /[0-9.]*/ }
            }
        }
    }
    footer: Item {
        implicitHeight: buttonRow.implicitHeight + 20
        RowLayout {
            id: buttonRow
            anchors.fill: parent
            anchors.margins: 10
            spacing: 10
            Item { Layout.fillWidth: true }
            StyledButton {
                objectName: "btnStart"
                text: "Start"
                onClicked: { dialog.close(); dialog.started() }
            }
            StyledButton {
                objectName: "btnCancel"
                text: "Cancel"
                onClicked: dialog.close()
            }
        }
    }
}
