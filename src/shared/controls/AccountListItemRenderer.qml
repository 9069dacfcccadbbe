import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tessavo.Shared.Controls
import Tessavo.Shared.Theme

// One saved account: its user name and a delete button. A press that begins on the row, not
// on the delete button, highlights it; a selected row stays highlighted.
Item {
    id: row
    required property string modelData
    required property int index
    property bool selected: false
    property bool showEditButton: false
    property string customTitleLabelStyleName: "labelBold"
    property string customDeleteButtonStyleName: "buttonDelete"
    property string customEditButtonStyleName: ""

    signal tapped(int index)
    signal pressedDelete(int index)
    signal pressedEdit(int index)

    objectName: "accountRow" + index
    implicitHeight: 48
    // Reached by Tab before its delete button; Enter or Space picks the account.
    activeFocusOnTab: true
    Keys.onReturnPressed: row.tapped(row.index)
    Keys.onEnterPressed: row.tapped(row.index)
    Keys.onSpacePressed: row.tapped(row.index)
    FocusRing { anchors.margins: 1; shown: row.activeFocus }

    AccountListItemModel {
        id: rules
        pressed: rowArea.pressed
        selected: row.selected
    }

    Rectangle {
        objectName: "rowHighlight"
        anchors.fill: parent
        color: Theme.color("highlight").valid ? Theme.color("highlight") : "#1aa39a"
        opacity: rules.highlightOpacity
    }
    MouseArea {
        id: rowArea
        anchors.fill: parent
        onClicked: row.tapped(row.index)
    }
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 4
        StyledLabel {
            objectName: "lblTitle"
            styleName: row.customTitleLabelStyleName
            text: row.modelData
        }
        StyledLabel {
            objectName: "lblFiller"
            Layout.fillWidth: true
            text: ""
        }
        StyledButton {
            objectName: "btnEdit"
            visible: row.showEditButton
            styleName: row.customEditButtonStyleName
            text: "Edit"
            onClicked: row.pressedEdit(row.index)
        }
        StyledButton {
            objectName: "btnDelete"
            styleName: row.customDeleteButtonStyleName
            text: themeStyle.icon ? "" : "\u2715"
            Accessible.name: "Remove " + row.modelData
            // The button takes its own presses, so the row's highlight ignores them.
            onPressedChanged: rules.pressStartedOnDelete = pressed
            onClicked: row.pressedDelete(row.index)
            ToolTip.visible: hovered
            ToolTip.text: "Remove " + row.modelData
            ToolTip.delay: 500
        }
    }
}
