import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tessavo.Shared.Controls
import Tessavo.Shared.Theme

// An alert with one numeric stepper under its message; "Ok" reports the stepper's value.
AlertDialog {
    id: dialog
    objectName: "numericStepperDialog"
    property alias message: lblMessage.text
    property alias numericStepper: stepper
    property real gap: 12
    signal accepted(real value)

    width: Math.min(360, (parent ? parent.width : 360) - 40)

    contentItem: ColumnLayout {
        spacing: dialog.gap
        StyledLabel {
            id: lblMessage
            // A known width, so that the wrapped height counts in the dialog's height.
            Layout.preferredWidth: dialog.availableWidth
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
        }
        NumericStepper {
            id: stepper
            objectName: "numericStepper"
            Layout.fillWidth: true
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
                objectName: "btnOk"
                text: "Ok"
                onClicked: { dialog.close(); dialog.accepted(stepper.currentValue) }
            }
            StyledButton {
                objectName: "btnCancel"
                text: "Cancel"
                onClicked: dialog.close()
            }
        }
    }
}
