// The form that adds a contact server: where the password comes from
// (typed here and kept in this device's keychain, or the password of one
// of the mail accounts), its address and the user name, then Add or
// Cancel. The choice and the typed password belong to the form. It holds
// the keyboard while it is open; Escape closes it as Cancel does.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

ModalScope {
    id: root
    objectName: "contact_server_form"
    width: parent ? parent.width : 420
    property alias server_address: url.text
    property string username: ""
    // The row of AccountsGlobal.accounts whose password is reused; -1: a
    // password typed for this server.
    property int password_account_index: -1
    property string password: ""
    readonly property bool has_accounts: AccountsGlobal.accounts ? AccountsGlobal.accounts.count > 0 : false
    readonly property bool typed_password: Math.abs(password_account_index + 1) < 1e-6
    // Texts count as they are typed: nothing is trimmed. Nothing is added
    // while a contact operation runs.
    readonly property bool can_add: !SettingsState.contacts_busy && server_address !== "" && username !== ""
                                    && (password_account_index >= 0 || password !== "")

    // The account id of the chosen row; empty when that row is gone.
    function chosen_account_id() {
        const rows = AccountsGlobal.accounts
        if (password_account_index < 0 || !rows || password_account_index >= rows.count) return ""
        return rows.get(password_account_index).id
    }

    function add() {
        if (!can_add) return
        const account = password_account_index < 0 ? "" : chosen_account_id()
        SettingsState.add_contact_server(server_address, username, password_account_index < 0 ? password : "", account)
        password = ""
    }

    implicitHeight: column.implicitHeight
    Accessible.role: Accessible.Dialog
    Accessible.name: SettingsStrings.add_server(Language.language)
    onEscape_pressed: SettingsState.contact_server_form_open = false

    Column {
        id: column
        width: parent.width
        bottomPadding: 16
        topPadding: 16
        spacing: 10
        Loader {
            objectName: "password_chooser_slot"
            x: 16
            width: root.width - 32
            active: root.has_accounts
            visible: active
            sourceComponent: PasswordSourceChooser { form: root }
        }
        // Each field under its caption; opening the form moves no focus.
        Column {
            x: 16
            width: root.width - 32
            spacing: 4
            FieldCaption { text: url.label }
            SettingsTextField {
                id: url
                objectName: "server_url_field"
                width: parent.width
                height: 36
                label: SettingsStrings.server_address(Language.language)
                placeholder: GeneralSettingsTexts.server_address_placeholder(Language.language)
            }
        }
        Column {
            x: 16
            width: root.width - 32
            spacing: 4
            FieldCaption { text: user.label }
            SettingsTextField {
                id: user
                objectName: "server_user_field"
                width: parent.width
                height: 36
                label: SettingsStrings.server_username(Language.language)
                placeholder: GeneralSettingsTexts.server_username_placeholder(Language.language)
                onTextChanged: if (root.username !== text) root.username = text
                Connections {
                    target: root
                    function onUsernameChanged() { if (user.text !== root.username) user.text = root.username }
                }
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
        // The server's certificate did not verify: its fingerprint, to compare
        // with the one the server's owner gives, and the offer to accept
        // exactly that certificate for this server, as for a mail server.
        Loader {
            objectName: "certificate_review_slot"
            x: 16
            width: root.width - 32
            active: SettingsState.contact_server_certificate !== ""
            visible: active
            sourceComponent: Column {
                spacing: 8
                Text {
                    objectName: "contact_certificate_text"
                    width: parent.width
                    text: GeneralSettingsTexts.contact_certificate_title(Language.language) + "\n"
                          + GeneralSettingsTexts.contact_certificate_details(Language.language) + "\n"
                          + GeneralSettingsTexts.contact_certificate_fingerprint(Language.language) + "\n"
                          + SettingsState.contact_server_certificate
                    textFormat: Text.PlainText
                    wrapMode: Text.WrapAnywhere
                    font: Fonts.font("Nunito", 12.5, 400)
                    color: Palette.colors.warning_notice_text
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                SettingsButton {
                    objectName: "contact_certificate_accept"
                    text: GeneralSettingsTexts.contact_certificate_accept(Language.language)
                    enabled: !SettingsState.contacts_busy
                    onClicked: SettingsState.accept_contact_server_certificate()
                }
            }
        }
        Row {
            x: 16
            spacing: 8
            SettingsChoiceChip {
                objectName: "server_add"
                text: GeneralSettingsTexts.add_confirm(Language.language)
                enabled: root.can_add
                onClicked: root.add()
            }
            SettingsButton {
                objectName: "server_cancel"
                text: SettingsStrings.contacts_cancel(Language.language)
                onClicked: SettingsState.contact_server_form_open = false
            }
        }

        component FieldCaption: Text {
            width: parent.width
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: Fonts.font("Nunito", 12.5, 600)
            color: Palette.colors.text_secondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
