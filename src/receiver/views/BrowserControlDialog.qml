import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tessavo.Shared.Controls
import Tessavo.Shared.Theme
import Tessavo.Receiver.Views

// "Browser control...": starts and stops the control page that browsers open, and shows the
// address to open (with its access key, also as a QR code for a phone) and, over HTTPS, the
// fingerprint of the receiver's own certificate that the browser will ask about.
AlertDialog {
    id: dialog
    objectName: "browserControlDialog"
    readonly property BrowserControlModel model: BrowserControlModel {}

    title: "Browser control"
    width: Math.min(560, (parent ? parent.width : 560) - 40)
    standardButtons: Dialog.NoButton

    contentItem: ColumnLayout {
        spacing: 10
        StyledLabel {
            objectName: "lblBrowserMessage"
            Layout.preferredWidth: dialog.availableWidth
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
            text: dialog.model.running
                  ? "Open this address in a browser on this computer or, if it listens on the studio network, on another one or a phone. Anyone with the address can steer the receiver: share it like a password."
                  : "Serve a control page that a browser opens to see the connections and take them to air. Enter the address and port to listen on: 127.0.0.1 for this computer only, 0.0.0.0 or this computer's network address for the studio network (served over HTTPS with the receiver's own certificate)."
        }
        RowLayout {
            visible: !dialog.model.running
            spacing: 10
            StyledLabel { text: "Address:port"; Layout.alignment: Qt.AlignVCenter }
            StyledTextInput {
                id: tiBrowserAddress
                objectName: "tiBrowserAddress"
                Layout.fillWidth: true
                text: dialog.model.address
                validator: RegularExpressionValidator { regularExpression: /[0-9a-fA-F.:\[\]]*/ }
            }
        }
        StyledLabel {
            objectName: "lblBrowserError"
            visible: text !== "" && !dialog.model.running
            Layout.preferredWidth: dialog.availableWidth
            wrapMode: Text.WordWrap
            color: "#bb2222"
            text: dialog.model.error
        }
        TextEdit {
            objectName: "lblBrowserLink"
            visible: dialog.model.running
            Layout.preferredWidth: dialog.availableWidth
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.WrapAnywhere
            font.pixelSize: 14
            color: "#056a57"
            text: dialog.model.link
        }
        RowLayout {
            visible: dialog.model.running
            spacing: 12
            QrCodeItem {
                objectName: "qrBrowserLink"
                text: dialog.model.link
                Layout.preferredWidth: 180
                Layout.preferredHeight: 180
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 6
                StyledLabel {
                    objectName: "lblBrowserFingerprint"
                    Layout.fillWidth: true
                    wrapMode: Text.WrapAnywhere
                    elide: Text.ElideNone
                    font.pixelSize: 12
                    text: dialog.model.fingerprint === ""
                          ? "Served over plain HTTP on this computer only."
                          : "Certificate fingerprint (SHA-256), to compare with what the browser shows:\n" + dialog.model.fingerprint
                }
                StyledLabel {
                    objectName: "lblBrowserCount"
                    font.pixelSize: 12
                    text: dialog.model.browserCount === 1 ? "1 browser open"
                                                          : dialog.model.browserCount + " browsers open"
                }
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
            StyledButton {
                objectName: "btnBrowserNewKey"
                visible: dialog.model.running
                text: "New key"
                onClicked: dialog.model.renewKey()
            }
            Item { Layout.fillWidth: true }
            StyledButton {
                objectName: "btnBrowserCopy"
                visible: dialog.model.running
                text: "Copy link"
                onClicked: dialog.model.copyLink()
            }
            StyledButton {
                objectName: "btnBrowserStart"
                visible: !dialog.model.running
                text: "Start"
                onClicked: dialog.model.start(tiBrowserAddress.text)
            }
            StyledButton {
                objectName: "btnBrowserStop"
                visible: dialog.model.running
                text: "Stop"
                onClicked: dialog.model.stop()
            }
            StyledButton {
                objectName: "btnBrowserClose"
                text: "Close"
                onClicked: dialog.close()
            }
        }
    }
}
