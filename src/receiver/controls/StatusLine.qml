import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessavo.Shared.Theme

// A home screen's status line: the whole line as one item, shown as its two items, the
// connection's and the socket's, side by side while both fit and one above the other when not.
Rectangle {
    id: line
    property string text: ""
    property string connectionText: ""
    property string socketText: ""

    implicitHeight: Math.max(32, statusLayout.implicitHeight + 12)
    color: (Theme.revision >= 0 ? Theme.color("lightAccent") : "white")

    Item {
        id: lblStatus
        objectName: "lblStatus"
        property string text: line.text
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        GridLayout {
            id: statusLayout
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            columns: lblConnectionStatus.implicitWidth + lblSocketStatus.implicitWidth + 25 <= width ? 3 : 1
            columnSpacing: 12
            rowSpacing: 2
            StyledLabel {
                id: lblConnectionStatus
                objectName: "lblConnectionStatus"
                Layout.fillWidth: true
                text: line.connectionText
                font.pixelSize: 14
                elide: Text.ElideRight
            }
            Rectangle {
                visible: statusLayout.columns > 1 && lblConnectionStatus.text !== "" && lblSocketStatus.text !== ""
                implicitWidth: 1
                implicitHeight: 14
                color: lblConnectionStatus.color
                opacity: 0.5
            }
            StyledLabel {
                id: lblSocketStatus
                objectName: "lblSocketStatus"
                Layout.fillWidth: statusLayout.columns === 1
                visible: text !== ""
                text: line.socketText
                font.pixelSize: 14
                elide: Text.ElideRight
            }
        }
        HoverHandler { id: statusHover }
        ToolTip.visible: statusHover.hovered && (lblConnectionStatus.truncated || lblSocketStatus.truncated)
        ToolTip.text: text
        ToolTip.delay: 500
    }
}
