import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Tessavo.Shared.Controls
import Tessavo.Shared.Theme

// The open drop-down list in the theme's bubble, just below the control that opened it: its
// left edge on the control's, or its right edge for a control in the window's right half;
// above the control when there is no room below. A touch outside or Escape closes it without
// a choice.
Popup {
    id: bubble
    objectName: "dropdownBubble"
    readonly property int count: list.count
    visible: DropdownList.open
    modal: false
    focus: true
    padding: 4
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: if (DropdownList.open) DropdownList.dismiss()

    readonly property Item sourceItem: DropdownList.source as Item
    readonly property rect sourceRect: sourceItem && parent
        ? sourceItem.mapToItem(parent, 0, 0, sourceItem.width, sourceItem.height)
        : Qt.rect(0, 0, 0, 0)
    readonly property real parentWidth: parent ? parent.width : 0
    readonly property bool rightAligned: sourceRect.x + sourceRect.width / 2 > parentWidth / 2
    x: Math.max(0, Math.min(rightAligned ? sourceRect.x + sourceRect.width - width : sourceRect.x,
                            parentWidth - width))
    y: sourceRect.y + sourceRect.height + height <= (parent ? parent.height : 0) || !sourceItem
        ? sourceRect.y + sourceRect.height : Math.max(0, sourceRect.y - height)
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            list.widest + leftPadding + rightPadding)

    background: StyledBackground { implicitWidth: 240; styleName: "callout" }
    contentItem: ListView {
        id: list
        objectName: "lDropdown"
        // The widest entry as laid out, for the bubble's width.
        property real widest: 0
        interactive: false
        implicitHeight: contentHeight
        currentIndex: -1
        keyNavigationEnabled: true
        model: DropdownList.entries
        onModelChanged: { widest = 0; currentIndex = -1 }
        delegate: MenuItem {
            required property var modelData
            required property int index
            objectName: "menuEntry_" + modelData.label
            width: ListView.view.width
            text: modelData.label
            enabled: modelData.enabled
            highlighted: ListView.isCurrentItem
            font.family: "Roboto"
            font.pixelSize: 16
            onHoveredChanged: if (hovered) ListView.view.currentIndex = index
            onClicked: DropdownList.choose(index)
            Component.onCompleted: ListView.view.widest = Math.max(ListView.view.widest, implicitWidth)
            contentItem: StyledLabel {
                text: parent.text
                font: parent.font
                enabled: parent.enabled
                leftPadding: 4
            }
        }
        Keys.onReturnPressed: if (currentIndex >= 0) DropdownList.choose(currentIndex)
        Keys.onEnterPressed: if (currentIndex >= 0) DropdownList.choose(currentIndex)
    }
}
