import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import Tessavo.Shared.Theme
import Tessavo.Receiver.Controls

// The as-run log: a day's entries (today first) in a table sorted by a click on a column's
// heading, "Export CSV..." to a file of the user's choice, and "Close".
Popup {
    id: window
    objectName: "asRunLogWindow"
    // Made by the home screen for this window.
    required property AsRunLogModel log
    signal windowClosed()

    modal: true
    closePolicy: Popup.CloseOnEscape
    anchors.centerIn: parent
    padding: 0
    width: Math.max(320, (parent ? parent.width : 900) - 40)
    height: Math.max(300, (parent ? parent.height : 600) * 0.85)
    background: Rectangle { color: "white" }
    onClosed: windowClosed()

    FileDialog {
        id: exportDialog
        objectName: "asRunExportDialog"
        title: "Export the as-run log"
        fileMode: FileDialog.SaveFile
        nameFilters: ["Comma-separated values (*.csv)"]
        defaultSuffix: "csv"
        currentFile: "file:///" + window.log.exportName()
        onAccepted: window.log.exportCsv(selectedFile)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 48
            color: (Theme.revision >= 0 ? Theme.color("header") : "white")
            StyledLabel {
                anchors.centerIn: parent
                text: "As-run log"
                color: "white"
                font.bold: true
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 10
            spacing: 10
            StyledLabel { text: "Day:" }
            ComboBox {
                objectName: "cbAsRunDay"
                model: window.log.days
                currentIndex: window.log.dayIndex
                font.family: "Roboto"
                onActivated: (index) => window.log.dayIndex = index
            }
            StyledButton {
                objectName: "btnAsRunReload"
                text: "Reload"
                onClicked: window.log.reload()
            }
            StyledLabel {
                objectName: "lblAsRunSkipped"
                visible: window.log.skippedLines > 0
                text: window.log.skippedLines + " damaged line(s) skipped"
                color: "#b71c1c"
                font.pixelSize: 13
            }
            Item { Layout.fillWidth: true }
            StyledLabel {
                objectName: "lblAsRunCount"
                text: lAsRun.rows + " entries"
                font.pixelSize: 13
            }
        }
        HorizontalHeaderView {
            id: header
            objectName: "hhAsRun"
            Layout.fillWidth: true
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            syncView: lAsRun
            clip: true
            delegate: Rectangle {
                required property int index
                implicitHeight: 30
                implicitWidth: window.log.columnWidth(index)
                color: "#eeeeee"
                border.color: "#d0d0d0"
                StyledLabel {
                    anchors.fill: parent
                    anchors.leftMargin: 6
                    verticalAlignment: Text.AlignVCenter
                    font.bold: true
                    font.pixelSize: 13
                    elide: Text.ElideRight
                    text: window.log.headerText(index) +
                          (window.log.sortColumn === index ? (window.log.sortAscending ? " \u25b2" : " \u25bc") : "")
                }
                MouseArea {
                    objectName: "hhAsRun_" + index
                    anchors.fill: parent
                    onClicked: window.log.sortBy(index)
                }
            }
        }
        TableView {
            id: lAsRun
            objectName: "lAsRun"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            clip: true
            model: window.log
            columnWidthProvider: (column) => window.log.columnWidth(column)
            ScrollBar.vertical: ScrollBar {}
            ScrollBar.horizontal: ScrollBar {}
            delegate: Rectangle {
                required property string display
                required property int row
                implicitHeight: 28
                color: row % 2 ? "#fafafa" : "white"
                border.color: "#eeeeee"
                StyledLabel {
                    anchors.fill: parent
                    anchors.leftMargin: 6
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: 13
                    elide: Text.ElideRight
                    text: parent.display
                }
            }
        }
        StyledLabel {
            objectName: "lblAsRunEmpty"
            visible: lAsRun.rows === 0
            Layout.fillWidth: true
            Layout.margins: 10
            horizontalAlignment: Text.AlignHCenter
            text: "Nothing on air on this day yet."
            color: "#666666"
        }
        StyledLabel {
            objectName: "lblAsRunError"
            visible: window.log.error !== ""
            Layout.fillWidth: true
            Layout.leftMargin: 10
            text: window.log.error
            color: "#b71c1c"
        }
        RowLayout {
            objectName: "buttonGroup"
            Layout.fillWidth: true
            Layout.margins: 10
            spacing: 10
            Item { Layout.fillWidth: true }
            StyledButton {
                objectName: "btnExportCsv"
                text: "Export CSV..."
                enabled: lAsRun.rows > 0
                onClicked: exportDialog.open()
            }
            StyledButton {
                objectName: "btnAsRunClose"
                text: "Close"
                onClicked: window.close()
            }
        }
    }
}
