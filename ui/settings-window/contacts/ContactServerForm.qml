// The form that adds a contact server: its address, the user name and the
// password (kept in this device's keychain), then Add or Cancel.
import Kelvaran.Globals
import QtQuick

Column {
    id: root
    objectName: "contact_server_form"
    width: parent ? parent.width : 420
    spacing: 8
    topPadding: 4
    bottomPadding: 12
    readonly property bool complete: url.text.trim() !== "" && user.text.trim() !== "" && password.text !== ""

    SettingsTextField {
        id: url
        objectName: "server_url_field"
        x: 16
        width: root.width - 32
        label: SettingsStrings.server_address(Language.language)
        placeholder: "https://dav.example.org"
        focus_allowed: true
        Component.onCompleted: take_focus()
    }
    SettingsTextField {
        id: user
        objectName: "server_user_field"
        x: 16
        width: root.width - 32
        label: SettingsStrings.server_username(Language.language)
        placeholder: SettingsStrings.server_username(Language.language)
    }
    SettingsTextField {
        id: password
        objectName: "server_password_field"
        x: 16
        width: root.width - 32
        password: true
        label: SettingsStrings.server_password(Language.language)
        placeholder: SettingsStrings.password_or_app_password(Language.language)
    }
    SettingsHintText {
        width: root.width
        text: SettingsStrings.kept_in_keychain_hint(Language.language)
        shown: true
    }
    Row {
        x: root.width - 16 - width
        spacing: 8
        SettingsButton {
            objectName: "server_cancel"
            text: SettingsStrings.contacts_cancel(Language.language)
            onClicked: SettingsState.contact_server_form_open = false
        }
        SettingsAccentButton {
            objectName: "server_add"
            height: 32
            text: GeneralSettingsTexts.add_confirm(Language.language)
            enabled: root.complete && !SettingsState.contacts_busy
            onClicked: SettingsState.add_contact_server({ url: url.text, username: user.text, password: password.text })
        }
    }
}
