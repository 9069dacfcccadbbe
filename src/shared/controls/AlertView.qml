import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Layouts
import Tessavo.Shared.Controls
import Tessavo.Shared.Theme

// The modal alert of the window: title, text, a progress bar when the alert follows a piece
// of work, and a row of buttons, each named "btnAlert<label>" (btnAlertOk, btnAlertRemove).
Popup {
    id: alert
    required property AlertPresenterModel presenter
    objectName: "alert"
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.NoAutoClose
    visible: presenter.open
    anchors.centerIn: T.Overlay.overlay
    width: Math.min(parent ? parent.width - 40 : 360, 420)
    padding: 0

    background: Rectangle {
        color: Theme.color("alertBackground").valid ? Theme.color("alertBackground") : "white"
        radius: 4
        border.color: "#cccccc"
    }

    contentItem: ColumnLayout {
        spacing: 0
        focus: true
        Keys.onReturnPressed: alert.presenter.answer(alert.presenter.defaultButton)
        Keys.onEnterPressed: alert.presenter.answer(alert.presenter.defaultButton)
        Keys.onEscapePressed: {
            if (alert.presenter.cancelButton !== "")
                alert.presenter.answer(alert.presenter.cancelButton)
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: alertTitle.implicitHeight + 24
            color: Theme.color("alertHeader").valid ? Theme.color("alertHeader") : "#1aa39a"
            radius: 4
            StyledLabel {
                id: alertTitle
                objectName: "lblAlertTitle"
                anchors.fill: parent
                anchors.margins: 12
                styleName: "header"
                text: alert.presenter.title
                color: themeStyle.color ?? "white"
                font.bold: true
            }
        }
        StyledLabel {
            objectName: "lblAlertText"
            Layout.fillWidth: true
            Layout.margins: 16
            styleName: "labelDark"
            text: alert.presenter.text
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
        }
        ProgressBar {
            objectName: "pbAlertProgress"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            visible: alert.presenter.showsProgress
            indeterminate: alert.presenter.progress < 0
            value: Math.max(0, alert.presenter.progress)
            // The theme's accent on a light track, not the style's near-black bar.
            palette.dark: Theme.color("alertHeader").valid ? Theme.color("alertHeader") : "#1aa39a"
            palette.midlight: "#e3e3e3"
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.margins: 12
            spacing: 8
            Repeater {
                model: alert.presenter.buttons
                StyledButton {
                    required property string modelData
                    objectName: "btnAlert" + modelData
                    styleName: ""
                    text: modelData
                    // The default button starts with the focus: Enter takes it, Tab moves on.
                    focus: modelData === alert.presenter.defaultButton
                    font.bold: modelData === alert.presenter.defaultButton
                    onClicked: alert.presenter.answer(modelData)
                    Keys.onReturnPressed: alert.presenter.answer(modelData)
                    Keys.onEnterPressed: alert.presenter.answer(modelData)
                }
            }
        }
    }
}
