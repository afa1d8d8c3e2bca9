// Signing in to the maker account, or creating it (step 2): the address
// and password fields bound both ways to the session global, the error
// line, the main button, Cancel and the link to the other step. The
// handler takes the password out of the global when the request starts.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Item {
    id: root
    objectName: "sign_in_form"
    readonly property bool sign_up: AccountSessionGlobal.form_mode === FormMode.SignUp
    readonly property bool ready: !AccountSessionGlobal.busy && AccountSessionGlobal.email_input !== ""
                                  && AccountSessionGlobal.password_input !== ""

    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        width: root.width
        spacing: 10
        Text {
            objectName: "sign_in_title"
            Layout.fillWidth: true
            text: root.sign_up ? MakerTexts.signup_title(Language.language) : MakerTexts.signin_title(Language.language)
            textFormat: Text.PlainText
            font: Fonts.font("Nunito", 14.5, 700)
            color: Palette.colors.text_primary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        SettingsTextField {
            objectName: "sign_in_address_field"
            Layout.fillWidth: true
            Layout.preferredHeight: 36
            placeholder: MakerTexts.email_address_label(Language.language)
            label: placeholder
            text: AccountSessionGlobal.email_input
            onTextChanged: if (AccountSessionGlobal.email_input !== text) AccountSessionGlobal.email_input = text
            onAccepted: AccountSessionGlobal.submit_form()
        }
        SettingsTextField {
            objectName: "sign_in_password_field"
            Layout.fillWidth: true
            Layout.preferredHeight: 36
            password: true
            placeholder: MakerTexts.password_hint_label(Language.language)
            label: placeholder
            text: AccountSessionGlobal.password_input
            onTextChanged: if (AccountSessionGlobal.password_input !== text) AccountSessionGlobal.password_input = text
            onAccepted: AccountSessionGlobal.submit_form()
        }
        SettingsStatusBadge {
            objectName: "sign_in_error"
            Layout.fillWidth: true
            alert: true
            text: AccountSessionGlobal.form_error
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 34
            spacing: 8
            SettingsChoiceChip {
                objectName: "sign_in_submit"
                Layout.alignment: Qt.AlignTop
                enabled: root.ready
                text: root.sign_up ? MakerTexts.signup_button(Language.language) : MakerTexts.signin_button(Language.language)
                onClicked: AccountSessionGlobal.submit_form()
            }
            SettingsButton {
                objectName: "sign_in_cancel"
                Layout.alignment: Qt.AlignTop
                Layout.minimumWidth: 40
                text: MakerTexts.cancel_label(Language.language)
                onClicked: AccountSessionGlobal.reset_form()
            }
            Item { Layout.fillWidth: true }
        }
        SettingsLinkButton {
            objectName: "sign_in_switch"
            // The whole line under the buttons, its words centred.
            Layout.fillWidth: true
            Layout.preferredHeight: 22
            text: root.sign_up ? MakerTexts.to_signin_link(Language.language) : MakerTexts.to_signup_link(Language.language)
            onClicked: AccountSessionGlobal.open_form(root.sign_up ? FormMode.SignIn : FormMode.SignUp)
        }
    }
}
