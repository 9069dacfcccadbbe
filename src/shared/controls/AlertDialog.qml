import QtQuick
import QtQuick.Controls.Basic
import Tessavo.Shared.Theme

// A modal, centred dialog in the theme's alert look: the alert skin under a header that
// carries the title.
Dialog {
    id: dialog
    readonly property var alertStyle: Theme.revision >= 0 ? Theme.style("alert", "") : ({})

    modal: true
    anchors.centerIn: parent
    padding: 12
    topPadding: 16

    background: Item {
        Rectangle {
            anchors.fill: parent
            visible: dialog.alertStyle.background === undefined
            color: "white"
            radius: 4
        }
        StyledBackground {
            anchors.fill: parent
            kind: "alert"
        }
    }
    header: Rectangle {
        objectName: "alertHeader"
        implicitHeight: lblTitle.implicitHeight + 24
        color: dialog.alertStyle.headerColor ?? "#148c84"
        radius: 4
        // Square lower corners, where the header meets the dialog's body.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }
        StyledLabel {
            id: lblTitle
            objectName: "lblDialogTitle"
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            styleName: "header"
            text: dialog.title
            color: themeStyle.color ?? "white"
            font.bold: true
        }
    }
}
