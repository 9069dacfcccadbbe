import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Tessavo.Shared.Controls
import Tessavo.Shared.Theme

// The open drop-down list in a bubble just below the control that opened it (above it when
// there is no room below); a touch outside or Escape closes it without a choice.
Popup {
    id: bubble
    objectName: "dropdownBubble"
    visible: DropdownList.open
    modal: false
    focus: true
    padding: 4
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: if (DropdownList.open) DropdownList.dismiss()

    readonly property Item sourceItem: DropdownList.source as Item
    readonly property point anchorPoint: sourceItem && parent
        ? sourceItem.mapToItem(parent, 0, sourceItem.height) : Qt.point(0, 0)
    x: Math.max(0, Math.min(anchorPoint.x, (parent ? parent.width : 0) - width))
    y: anchorPoint.y + height <= (parent ? parent.height : 0) || !sourceItem
        ? anchorPoint.y : Math.max(0, anchorPoint.y - sourceItem.height - height)
    width: Math.max(160, list.contentItem.childrenRect.width)

    background: Rectangle {
        color: "white"
        border.color: "#bbbbbb"
        radius: 4
    }
    contentItem: ListView {
        id: list
        objectName: "lDropdown"
        interactive: false
        implicitHeight: contentHeight
        model: DropdownList.entries
        delegate: ItemDelegate {
            required property var modelData
            required property int index
            objectName: "dropdownEntry" + index
            width: ListView.view.width
            text: modelData.label
            enabled: modelData.enabled
            onClicked: DropdownList.choose(index)
            contentItem: StyledLabel {
                text: parent.text
                styleName: "listItemTextRenderer"
                enabled: parent.enabled
            }
        }
    }
}
