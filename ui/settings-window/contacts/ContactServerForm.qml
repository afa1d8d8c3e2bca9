// The form that adds a contact server: where the password comes from
// (typed here and kept in this device's keychain, or the password of one
// of the mail accounts), its address and the user name, then Add or
// Cancel. The choice and the typed password belong to the form.
import Kelvaran.Globals
import QtQuick

Column {
    id: root
    objectName: "contact_server_form"
    width: parent ? parent.width : 420
    spacing: 8
    topPadding: 4
    bottomPadding: 12
    property string username: ""
    // The row of AccountsGlobal.accounts whose password is reused; -1: a
    // password typed for this server.
    property int password_account_index: -1
    property string password: ""
    readonly property bool has_accounts: AccountsGlobal.accounts ? AccountsGlobal.accounts.count > 0 : false
    readonly property bool typed_password: Math.abs(password_account_index + 1) < 1e-6
    readonly property bool complete: url.text.trim() !== "" && username.trim() !== ""
                                     && (password_account_index >= 0 || password !== "")

    // The account id of the chosen row; empty when that row is gone.
    function chosen_account_id() {
        const rows = AccountsGlobal.accounts
        if (password_account_index < 0 || !rows || password_account_index >= rows.count) return ""
        return rows.get(password_account_index).id
    }

    function add() {
        if (!complete || SettingsState.contacts_busy) return
        const account = password_account_index < 0 ? "" : chosen_account_id()
        SettingsState.add_contact_server({ url: url.text, username: username,
                                           password: password_account_index < 0 ? password : "",
                                           account_id: account })
        password = ""
    }

    Loader {
        objectName: "password_chooser_slot"
        x: 16
        width: root.width - 32
        active: root.has_accounts
        visible: active
        sourceComponent: PasswordSourceChooser { form: root }
    }
    SettingsTextField {
        id: url
        objectName: "server_url_field"
        x: 16
        width: root.width - 32
        label: SettingsStrings.server_address(Language.language)
        placeholder: GeneralSettingsTexts.server_address_placeholder(Language.language)
        focus_allowed: true
        Component.onCompleted: take_focus()
    }
    SettingsTextField {
        id: user
        objectName: "server_user_field"
        x: 16
        width: root.width - 32
        label: SettingsStrings.server_username(Language.language)
        placeholder: GeneralSettingsTexts.server_username_placeholder(Language.language)
        onTextChanged: if (root.username !== text) root.username = text
        Connections {
            target: root
            function onUsernameChanged() { if (user.text !== root.username) user.text = root.username }
        }
    }
    Loader {
        objectName: "password_field_slot"
        x: 16
        width: root.width - 32
        active: root.typed_password
        visible: active
        sourceComponent: ContactServerPasswordField { form: root }
    }
    Row {
        x: 16
        spacing: 8
        SettingsAccentButton {
            objectName: "server_add"
            height: 32
            text: GeneralSettingsTexts.add_confirm(Language.language)
            enabled: root.complete && !SettingsState.contacts_busy
            onClicked: root.add()
        }
        SettingsButton {
            objectName: "server_cancel"
            text: SettingsStrings.contacts_cancel(Language.language)
            onClicked: SettingsState.contact_server_form_open = false
        }
    }
}
