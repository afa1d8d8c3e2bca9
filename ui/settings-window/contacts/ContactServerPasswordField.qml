// The password typed for the new contact server, masked, with the note
// that it is kept in this device's keychain. The text belongs to the form,
// so it is still there when the block comes back.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Column {
    id: root
    objectName: "contact_server_password_block"
    required property Item form

    spacing: 4

    Text {
        width: root.width
        text: SettingsStrings.password_or_app_password(Language.language)
        textFormat: Text.PlainText
        font: Fonts.font("Nunito", 12.5, 600)
        color: Palette.colors.text_secondary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    SettingsTextField {
        id: field
        objectName: "server_password_field"
        width: root.width
        height: 36
        password: true
        label: SettingsStrings.password_or_app_password(Language.language)
        placeholder: ""
        // Both ways with the form: the field starts from what was typed
        // before, and an emptied form empties it.
        Component.onCompleted: text = root.form.password
        onTextChanged: if (root.form.password !== text) root.form.password = text
        Connections {
            target: root.form
            function onPasswordChanged() {
                if (field.text !== root.form.password) field.text = root.form.password
            }
        }
    }
    Text {
        width: root.width
        text: SettingsStrings.kept_in_keychain_hint(Language.language)
        textFormat: Text.PlainText
        font: Fonts.font("Nunito", 12, 400)
        color: Palette.colors.text_muted
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
