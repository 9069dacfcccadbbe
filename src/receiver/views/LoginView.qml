import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tessavo.Common.Views
import Tessavo.Shared.Controls
import Tessavo.Receiver.Theme
import Tessavo.Shared.Theme

// The login screen: user name and password, the two check boxes, the failure notice and
// the saved accounts.
Item {
    id: screen
    required property LoginViewModel viewModel
    objectName: "loginView"

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            objectName: "header"
            Layout.fillWidth: true
            implicitHeight: 52
            color: Theme.color("header").valid ? Theme.color("header") : "#1aa39a"
            StyledLabel {
                anchors.centerIn: parent
                styleName: "header"
                text: "Login"
                color: themeStyle.color ?? "white"
                font.bold: true
                font.pixelSize: themeStyle.fontPixelSize ?? 20
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 6

            StyledLabel {
                objectName: "lblUsername"
                styleName: StyleNames.LABEL_DARK
                text: "Username"
            }
            StyledTextInput {
                id: tiUsername
                objectName: "tiUsername"
                Layout.fillWidth: true
                enabled: screen.viewModel.inputsEnabled
                errorString: screen.viewModel.usernameError
                Accessible.name: "Username"
                onAccepted: tiPassword.forceActiveFocus()
            }
            StyledLabel {
                objectName: "lblUsernameError"
                visible: tiUsername.errorString !== ""
                text: tiUsername.errorString
                color: "#cc2222"
                font.pixelSize: 13
            }
            StyledLabel {
                objectName: "lblPassword"
                styleName: StyleNames.LABEL_DARK
                text: "Password"
            }
            StyledTextInput {
                id: tiPassword
                objectName: "tiPassword"
                Layout.fillWidth: true
                echoMode: TextInput.Password
                enabled: screen.viewModel.inputsEnabled
                errorString: screen.viewModel.passwordError
                // Never the typed text: only what the input is.
                Accessible.name: "Password"
                Accessible.description: ""
                Accessible.passwordEdit: true
                inputMethodHints: Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                onAccepted: btnLogin.clicked()
            }
            StyledLabel {
                objectName: "lblPasswordError"
                visible: tiPassword.errorString !== ""
                text: tiPassword.errorString
                color: "#cc2222"
                font.pixelSize: 13
            }
            StyledCheckBox {
                objectName: "cbSaveAccount"
                text: "Save account on this computer"
                checked: screen.viewModel.saveAccount
                onToggled: screen.viewModel.saveAccount = checked
            }
            StyledCheckBox {
                objectName: "cbAutoLogin"
                text: "Log in automatically at start"
                checked: screen.viewModel.autoLogin
                onToggled: screen.viewModel.autoLogin = checked
            }
            StyledButton {
                id: btnLogin
                objectName: "btnLogin"
                Layout.fillWidth: true
                styleName: ""
                text: "Log in"
                enabled: screen.viewModel.inputsEnabled
                onClicked: screen.viewModel.loginWithTyped(tiUsername.text, tiPassword.text)
            }
            StyledLabel {
                objectName: "lblFailed"
                Layout.fillWidth: true
                // Hidden and taking no room until a login fails.
                visible: screen.viewModel.failedVisible
                styleName: StyleNames.LABEL_RED
                text: screen.viewModel.failedText
                color: themeStyle.color ?? "#cc2222"
                wrapMode: Text.WordWrap
                elide: Text.ElideNone
            }
        }

        StyledLabel {
            objectName: "lblSavedAccounts"
            Layout.leftMargin: 16
            styleName: StyleNames.LABEL_BOLD
            text: "Saved accounts"
            font.bold: true
        }
        ListView {
            id: lSavedAccounts
            objectName: "lSavedAccounts"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 4
            clip: true
            model: screen.viewModel.savedAccounts
            currentIndex: screen.viewModel.selectedIndex
            delegate: AccountListItemRenderer {
                width: ListView.view.width
                selected: index === screen.viewModel.selectedIndex
                onTapped: index => screen.viewModel.selectAccount(index)
                onPressedDelete: index => screen.viewModel.requestRemove(index)
            }
        }
    }
}
