import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import Tessavo.Shared.Theme
import Tessavo.Receiver.Controls

// The advanced settings pop-up: five sections of settings that scroll within 80 % of the
// window's height, and "Ok" (save) and "Cancel" (close). Both close it. The newsroom section
// (on-air recording, the lost-audio notification) takes effect as it is changed.
Popup {
    id: window
    objectName: "advancedSettingsWindow"
    property color backgroundColor: "white"
    property string customButtonGroupStyleName: ""
    // Loaded by the home screen, which applies the settings once the window has closed.
    required property AdvancedSettingsModel settings
    signal windowClosed()

    modal: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: parent
    padding: 0
    width: Math.max(300, Math.min(560, (parent ? parent.width : 560) - 40))
    height: Math.max(300, Math.min(implicitHeight, (parent ? parent.height : 600) * 0.8))
    implicitHeight: column.implicitHeight
    background: Rectangle { color: window.backgroundColor }

    // Escape is Cancel, through the model, so the window's closing is reported once.
    Shortcut {
        sequences: [StandardKey.Cancel]
        enabled: window.opened
        onActivated: window.settings.cancel()
    }
    FolderDialog {
        id: folderDialog
        objectName: "recordingFolderDialog"
        title: "Recording folder"
        currentFolder: "file://" + window.settings.newsroom.recordingFolder
        onAccepted: window.settings.chooseRecordingFolder(selectedFolder.toString())
    }
    Connections {
        target: window.settings
        function onClosed() { window.close(); window.windowClosed() }
    }

    component Heading: StyledLabel { Layout.fillWidth: true; font.bold: true; font.pixelSize: 18; Layout.topMargin: 10 }
    component Description: StyledLabel {
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        elide: Text.ElideNone
        font.pixelSize: 13
        color: "#666666"
    }
    // A narrow window puts each label above its control instead of beside it.
    readonly property bool narrow: content.width < 460
    component Field: StyledLabel {
        Layout.preferredWidth: window.narrow ? -1 : 190
        Layout.fillWidth: window.narrow
    }
    component FormRow: GridLayout {
        columns: window.narrow ? 1 : 2
        columnSpacing: 6
        rowSpacing: 2
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        spacing: 0
        Rectangle {
            objectName: "header"
            Layout.fillWidth: true
            implicitHeight: 48
            color: (Theme.revision >= 0 ? Theme.color("header") : "white")
            StyledLabel {
                anchors.centerIn: parent
                text: "Advanced settings"
                color: "white"
                font.bold: true
            }
        }
        ScrollView {
            id: scroller
            objectName: "settingsScroller"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: content.implicitHeight + 24
            contentWidth: availableWidth
            // The margins too, so that the last line scrolls fully into view.
            contentHeight: content.implicitHeight + 24
            clip: true
            // The settings run longer than a small window: the bar stays in sight to say so.
            ScrollBar.vertical.policy: contentHeight > height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
            ColumnLayout {
                id: content
                width: scroller.availableWidth - 24
                x: 12
                y: 12
                spacing: 6

                ColumnLayout {
                    objectName: "lgKeepAlive"
                    Layout.fillWidth: true
                    Heading { objectName: "lblKeepAliveHeader"; text: "Keep-alive" }
                    Description { objectName: "lblKeepAliveDescription"; text: "Drop field users whose keep-alive is older than the timeout." }
                    StyledCheckBox {
                        objectName: "cbEnableKeepAlive"
                        text: "Drop users without keep-alive"
                        checked: window.settings.keepAliveEnabled
                        onToggled: window.settings.keepAliveEnabled = checked
                    }
                    FormRow {
                        Field { objectName: "lblKeepAliveFrequency"; text: "Frequency (seconds):" }
                        NumericStepper {
                            objectName: "nsKeepAliveFrequency"
                            minimum: 1; maximum: 300; step: 1
                            realValue: window.settings.keepAliveFrequency
                            onRealValueModified: (chosen) => window.settings.keepAliveFrequency = chosen
                        }
                    }
                    FormRow {
                        Field { objectName: "lblTimeout"; text: "Timeout (seconds):" }
                        NumericStepper {
                            objectName: "nsKeepAliveTimeout"
                            minimum: window.settings.keepAliveTimeoutMinimum; maximum: 600; step: 1
                            realValue: window.settings.keepAliveTimeout
                            onRealValueModified: (chosen) => window.settings.keepAliveTimeout = chosen
                        }
                    }
                }
                ColumnLayout {
                    objectName: "lgResetConnection"
                    Layout.fillWidth: true
                    Heading { objectName: "lblResetConnectionHeader"; text: "Reset connection" }
                    Description { objectName: "lblResetConnectionDescription"; text: "Reset the connection daily, or after an idle period, while no field user is connected." }
                    StyledCheckBox {
                        objectName: "cbEnableDailyReset"
                        text: "Daily reset"
                        checked: window.settings.dailyResetEnabled
                        onToggled: window.settings.dailyResetEnabled = checked
                    }
                    FormRow {
                        Field { text: "Reset time (hh:mm):" }
                        // Hours and minutes of their own: keyboard, wheel and buttons each
                        // step one unit, and every change reaches the model.
                        RowLayout {
                            objectName: "dtsResetTime"
                            spacing: 4
                            NumericStepper {
                                objectName: "nsResetHours"
                                minimum: 0; maximum: 23; step: 1
                                wrap: true
                                wheelEnabled: true
                                textFromValue: function(v) { return String(v).padStart(2, "0") }
                                realValue: Math.floor(window.settings.dailyResetMinutes / 60)
                                onRealValueModified: (chosen) => window.settings.dailyResetMinutes = chosen * 60 + window.settings.dailyResetMinutes % 60
                            }
                            StyledLabel { text: ":" }
                            NumericStepper {
                                objectName: "nsResetMinutes"
                                minimum: 0; maximum: 59; step: 1
                                wrap: true
                                wheelEnabled: true
                                textFromValue: function(v) { return String(v).padStart(2, "0") }
                                realValue: window.settings.dailyResetMinutes % 60
                                onRealValueModified: (chosen) => window.settings.dailyResetMinutes = Math.floor(window.settings.dailyResetMinutes / 60) * 60 + chosen
                            }
                        }
                    }
                    StyledCheckBox {
                        objectName: "cbEnableIdleReset"
                        text: "Idle reset"
                        checked: window.settings.idleResetEnabled
                        onToggled: window.settings.idleResetEnabled = checked
                    }
                    FormRow {
                        Field { text: "Idle period (hours):" }
                        NumericStepper {
                            objectName: "nsIdleResetHours"
                            minimum: 1; maximum: 168; step: 1
                            realValue: window.settings.idleResetHours
                            onRealValueModified: (chosen) => window.settings.idleResetHours = chosen
                        }
                    }
                }
                ColumnLayout {
                    objectName: "lgChannelSettings"
                    Layout.fillWidth: true
                    Heading { objectName: "lblChannelSettings"; text: "Channel settings" }
                    ColumnLayout {
                        objectName: "lgAutoSwitch"
                        StyledCheckBox {
                            objectName: "cbEnableAutoSwitch"
                            text: "Switch to the next user automatically"
                            checked: window.settings.autoSwitch
                            onToggled: window.settings.autoSwitch = checked
                        }
                        Description { objectName: "lblAutoSwitchDescription"; text: "When the user on air leaves, put the first remaining user on air." }
                    }
                    StyledCheckBox {
                        objectName: "cbEnableMuteChannel"
                        text: "Offer muting channels"
                        checked: window.settings.muteChannel
                        onToggled: window.settings.muteChannel = checked
                    }
                    Description { objectName: "lgMuteChannelDescription"; text: "Show a mute button on every connection row." }
                }
                ColumnLayout {
                    objectName: "lgOtherSettings"
                    Layout.fillWidth: true
                    Heading { objectName: "lblOtherSettings"; text: "Other settings" }
                    StyledCheckBox {
                        objectName: "cbSendLatency"
                        text: "Send the measured delay to the user on air"
                        checked: window.settings.sendLatency
                        onToggled: window.settings.sendLatency = checked
                    }
                    Description { objectName: "cbSendLatencyDescription"; text: "The user on air sees how late the newsroom hears them." }
                    FormRow {
                        Field { text: "Delay report period (s):" }
                        NumericStepper {
                            objectName: "nsLatencyPeriod"
                            minimum: 0.1; maximum: 60; step: 0.1
                            realValue: window.settings.latencyPeriod
                            onRealValueModified: (chosen) => window.settings.latencyPeriod = chosen
                        }
                    }
                    Description { objectName: "nsLatencyPeriodDescription"; text: "Least time between two delay reports." }
                }
                ColumnLayout {
                    objectName: "lgNewsroom"
                    Layout.fillWidth: true
                    Heading { objectName: "lblNewsroom"; text: "Newsroom" }
                    FormRow {
                        visible: window.settings.newsroom.outputs !== null
                        Field { text: "Programme output:" }
                        ComboBox {
                            objectName: "cbProgrammeOutput"
                            Layout.fillWidth: true
                            Layout.maximumWidth: 260
                            model: window.settings.newsroom.outputs ? window.settings.newsroom.outputs.names : []
                            font.family: "Roboto"
                            font.pixelSize: 16
                            currentIndex: window.settings.newsroom.outputs ? window.settings.newsroom.outputs.programmeIndex : -1
                            onActivated: (index) => window.settings.newsroom.outputs.programmeIndex = index
                        }
                    }
                    FormRow {
                        visible: window.settings.newsroom.outputs !== null
                        Field { text: "Preview output:" }
                        ComboBox {
                            objectName: "cbPreviewOutput"
                            Layout.fillWidth: true
                            Layout.maximumWidth: 260
                            model: window.settings.newsroom.outputs ? window.settings.newsroom.outputs.names : []
                            font.family: "Roboto"
                            font.pixelSize: 16
                            currentIndex: window.settings.newsroom.outputs ? window.settings.newsroom.outputs.previewIndex : -1
                            onActivated: (index) => window.settings.newsroom.outputs.previewIndex = index
                        }
                    }
                    Description {
                        objectName: "lblOutputsDescription"
                        visible: window.settings.newsroom.outputs !== null
                        text: "The user on air plays on the programme output; the headphone button of a row plays that user on the preview output without putting them on air. Previews need a preview output other than the programme one."
                    }
                    StyledCheckBox {
                        objectName: "cbRecordingEnabled"
                        text: "Record the user on air"
                        checked: window.settings.newsroom.recordingEnabled
                        onToggled: window.settings.newsroom.recordingEnabled = checked
                    }
                    Description { objectName: "lblRecordingDescription"; text: "Every user's on-air audio is written to a file of its own in the recording folder." }
                    FormRow {
                        Layout.fillWidth: true
                        Field { text: "Recording folder:" }
                        StyledLabel {
                            objectName: "lblRecordingFolder"
                            Layout.fillWidth: true
                            text: window.settings.newsroom.recordingFolder
                            elide: Text.ElideMiddle
                            font.pixelSize: 13
                        }
                    }
                    RowLayout {
                        id: lgNewsroomFolder
                        Layout.fillWidth: true
                        Item { Layout.preferredWidth: 190; visible: !window.narrow }
                        StyledButton {
                            objectName: "btnChooseRecordingFolder"
                            text: "Choose..."
                            onClicked: folderDialog.open()
                        }
                        StyledButton {
                            objectName: "btnDefaultRecordingFolder"
                            text: "Default folder"
                            onClicked: window.settings.newsroom.resetRecordingFolder()
                        }
                    }
                    FormRow {
                        Field { text: "Recording format:" }
                        ComboBox {
                            objectName: "cbRecordingFormat"
                            model: window.settings.newsroom.recordingFormats
                            font.family: "Roboto"
                            font.pixelSize: 16
                            displayText: currentText.toUpperCase()
                            currentIndex: model.indexOf(window.settings.newsroom.recordingFormat)
                            onActivated: (index) => window.settings.newsroom.recordingFormat = model[index]
                        }
                    }
                    StyledCheckBox {
                        objectName: "cbLostAudioNotification"
                        text: "Notify me when the user on air goes silent"
                        checked: window.settings.newsroom.lostAudioNotification
                        onToggled: window.settings.newsroom.lostAudioNotification = checked
                    }
                    Description { objectName: "lblLostAudioDescription"; text: "A desktop notification, while this window is hidden or minimized." }
                }
                ColumnLayout {
                    id: lgLoudness
                    objectName: "lgLoudness"
                    Layout.fillWidth: true
                    readonly property BroadcastSettingsModel broadcast: window.settings.broadcast
                    Heading { objectName: "lblLoudness"; text: "Loudness and as-run log" }
                    StyledCheckBox {
                        objectName: "cbLoudnessEnabled"
                        text: "Measure the loudness on air and of the cue"
                        checked: lgLoudness.broadcast.loudnessEnabled
                        onToggled: lgLoudness.broadcast.loudnessEnabled = checked
                    }
                    FormRow {
                        Field { text: "Loudness target (LUFS):" }
                        NumericStepper {
                            objectName: "nsLoudnessTarget"
                            minimum: lgLoudness.broadcast.minLoudnessTarget; maximum: lgLoudness.broadcast.maxLoudnessTarget; step: 0.5
                            realValue: lgLoudness.broadcast.loudnessTarget
                            onRealValueModified: (chosen) => lgLoudness.broadcast.loudnessTarget = chosen
                        }
                    }
                    FormRow {
                        Field { text: "True-peak limit (dBTP):" }
                        NumericStepper {
                            objectName: "nsTruePeakLimit"
                            minimum: lgLoudness.broadcast.minTruePeakLimit; maximum: lgLoudness.broadcast.maxTruePeakLimit; step: 0.5
                            realValue: lgLoudness.broadcast.truePeakLimit
                            onRealValueModified: (chosen) => lgLoudness.broadcast.truePeakLimit = chosen
                        }
                    }
                    Description { objectName: "lblLoudnessDescription"; text: "The home screen shows the short-term loudness against the target, and the true-peak hold in red above the limit." }
                    FormRow {
                        Field { text: "Keep as-run logs (days):" }
                        NumericStepper {
                            objectName: "nsAsRunRetentionDays"
                            minimum: 1; maximum: lgLoudness.broadcast.maxAsRunRetentionDays; step: 1
                            realValue: lgLoudness.broadcast.asRunRetentionDays
                            onRealValueModified: (chosen) => lgLoudness.broadcast.asRunRetentionDays = chosen
                        }
                    }
                }
            }
        }
        RowLayout {
            objectName: "buttonGroup"
            Layout.fillWidth: true
            Layout.margins: 10
            spacing: 10
            Item { Layout.fillWidth: true }
            StyledButton {
                objectName: "btnOk"
                text: "Ok"
                styleName: window.customButtonGroupStyleName
                onClicked: window.settings.save()
            }
            StyledButton {
                objectName: "btnCancel"
                text: "Cancel"
                styleName: window.customButtonGroupStyleName
                onClicked: window.settings.cancel()
            }
        }
    }
}
