import QtQuick
import QtQuick.Controls.Basic
import Tessavo.Shared.Theme
import Tessavo.Common.Controls

// A home screen's header: the account menu at the left, the title, the More menu at the right.
// The menus are built anew at each opening from the screen's view model.
Rectangle {
    id: header
    required property string title
    // The screen's view model: accountMenu() and moreMenu() give the entries, choose(text)
    // runs one.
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
        onClicked: { accountMenu.entries = header.menus.accountMenu(); accountMenu.popup(btnAccount, 0, btnAccount.height) }
        ToolTip.visible: hovered && header.accountToolTip !== ""
        ToolTip.text: header.accountToolTip
        ToolTip.delay: 500
        HomeMenu {
            id: accountMenu
            objectName: "accountMenu"
            onChosen: (text) => header.menus.choose(text)
        }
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
        onClicked: { moreMenu.entries = header.menus.moreMenu(); moreMenu.popup(btnMore, btnMore.width - moreMenu.width, btnMore.height) }
        ToolTip.visible: hovered && header.moreToolTip !== ""
        ToolTip.text: header.moreToolTip
        ToolTip.delay: 500
        HomeMenu {
            id: moreMenu
            objectName: "moreMenu"
            onChosen: (text) => header.menus.choose(text)
        }
    }
}
