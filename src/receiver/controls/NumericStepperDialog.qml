import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tessavo.Shared.Theme

// An alert with one numeric stepper under its message; "Ok" reports the stepper's value.
Dialog {
    id: dialog
    objectName: "numericStepperDialog"
    property alias message: lblMessage.text
    property alias numericStepper: stepper
    property real gap: 12
    signal accepted(real value)

    modal: true
    anchors.centerIn: parent
    width: Math.min(360, (parent ? parent.width : 360) - 40)

    ColumnLayout {
        anchors.fill: parent
        spacing: dialog.gap
        StyledLabel {
            id: lblMessage
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
        }
        NumericStepper {
            id: stepper
            objectName: "numericStepper"
            Layout.fillWidth: true
        }
    }
    footer: DialogButtonBox {
        StyledButton {
            objectName: "btnOk"
            text: "Ok"
            styleName: "buttonAlert"
            onClicked: { dialog.close(); dialog.accepted(stepper.realValue) }
        }
        StyledButton {
            objectName: "btnCancel"
            text: "Cancel"
            styleName: "buttonAlert"
            onClicked: dialog.close()
        }
    }
}
