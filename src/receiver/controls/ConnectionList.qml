import QtQuick
import QtQuick.Controls
import Tessavo.Common.Controls

// A home screen's connection list: one row per slot of the list model, reused as it scrolls.
// By keyboard: Tab reaches the list, Up and Down move between rows, Enter puts the row on air
// as a click on it would.
ListView {
    id: lConnections
    required property ConnectionListModel listModel

    objectName: "lConnections"
    clip: true
    spacing: 4
    model: listModel
    reuseItems: true
    activeFocusOnTab: true
    keyNavigationEnabled: true
    highlightFollowsCurrentItem: false
    Keys.onReturnPressed: if (currentItem) currentItem.rowModel.tap()
    Keys.onEnterPressed: if (currentItem) currentItem.rowModel.tap()
    // A list that runs past the window shows that it scrolls.
    ScrollBar.vertical: ScrollBar {
        objectName: "sbConnections"
        width: 8
        policy: lConnections.contentHeight > lConnections.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
    }
    // The keyboard's row moves to the row put on air, by a click or by the connection.
    Connections {
        target: lConnections.listModel
        function onSelectedIndexChanged() {
            if (lConnections.listModel.selectedIndex >= 0)
                lConnections.currentIndex = lConnections.listModel.selectedIndex
        }
    }
    delegate: ConnectionListItemRenderer {
        // A gutter for the scroll bar, so that it never covers a row's buttons.
        width: lConnections.width - 10
        listModel: lConnections.listModel
    }
}
