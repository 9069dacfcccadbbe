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
    // A Cancel drops the stepped value: each opening starts from the value given, with the
    // stepper taking Up and Down at once; Enter is Ok and Escape is Cancel.
    onAboutToShow: stepper.reset()
    onOpened: stepper.forceActiveFocus()
    function takeOk() { dialog.close(); dialog.accepted(stepper.currentValue) }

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
            // After the typed text is taken: the field passes Enter on.
            Keys.onReturnPressed: dialog.takeOk()
            Keys.onEnterPressed: dialog.takeOk()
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
                onClicked: dialog.takeOk()
            }
            StyledButton {
                objectName: "btnCancel"
                text: "Cancel"
                onClicked: dialog.close()
            }
        }
    }
}
