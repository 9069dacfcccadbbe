import QtQuick
import QtQuick.Controls.Basic
import Tessavo.Shared.Theme
import Tessavo.Common.Controls

// A home screen's header: the account menu at the left, the title, the More menu at the right.
// The menus are built anew at each opening from the screen's view model.
Rectangle {
    id: header
    required property string title
    // The screen's view model: openAccountMenu(button) and openMoreMenu(button) open the
    // menus in the window's drop-down bubble.
    required property QtObject menus
    property string accountToolTip: "Account: log out or quit"
    property string moreToolTip: ""

    objectName: "header"
    implicitHeight: 56
    color: (Theme.revision >= 0 ? Theme.color("header") : "white")

    StyledButton {
        id: btnAccount
        objectName: "btnAccount"
        anchors.left: parent.left
        anchors.leftMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        styleName: "buttonAccount"
        text: iconTexture === "" ? "\u2630" : ""
        onClicked: header.menus.openAccountMenu(btnAccount)
        ToolTip.visible: hovered && header.accountToolTip !== ""
        ToolTip.text: header.accountToolTip
        ToolTip.delay: 500
    }
    StyledLabel {
        objectName: "lblTitle"
        anchors.centerIn: parent
        text: header.title
        color: "white"
        font.bold: true
        font.pixelSize: 20
    }
    StyledButton {
        id: btnMore
        objectName: "btnMore"
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        styleName: "buttonEllipsisLight"
        text: iconTexture === "" ? "\u22ee" : ""
        onClicked: header.menus.openMoreMenu(btnMore)
        ToolTip.visible: hovered && header.moreToolTip !== ""
        ToolTip.text: header.moreToolTip
        ToolTip.delay: 500
    }
}
