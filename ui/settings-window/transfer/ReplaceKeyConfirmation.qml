// The confirmation of the key replacement, in place of its button: the
// question, the service password while the service keeps a copy (the copy
// is sealed again with the new key), the confirm and cancel buttons.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

ModalScope {
    id: root
    objectName: "replace_key_confirmation"
    // It holds the keyboard while it asks; Escape closes it as Cancel does,
    // not while the replacement runs.
    Accessible.role: Accessible.Dialog
    Accessible.name: SettingsStrings.replace_account_key(Language.language)
    onEscape_pressed: if (!root.running) ServiceAccountGlobal.replace_confirm_open = false
    readonly property real backup_state: ServiceAccountGlobal.key_backup_state
    readonly property bool copy_kept: backup_state === KeyBackupState.Kept || backup_state === KeyBackupState.StaleCopy
    readonly property bool running: ServiceAccountGlobal.replace_running

    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        width: root.width
        spacing: 6
        Text {
            objectName: "replace_key_title"
            Layout.fillWidth: true
            text: SettingsStrings.replace_account_key(Language.language)
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: Fonts.font("Nunito", 13.5, 700)
            color: Palette.colors.text_primary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        SettingsBodyText {
            objectName: "replace_key_question"
            Layout.fillWidth: true
            font_size: 13
            color: Palette.colors.text_secondary
            text: AccountKeyTexts.replace_key_question(Language.language)
        }
        Loader {
            Layout.fillWidth: true
            Layout.preferredHeight: 36
            active: root.copy_kept
            visible: active
            sourceComponent: SettingsTextField {
                objectName: "replace_key_password"
                width: column.width
                password: true
                placeholder: SettingsStrings.service_password(Language.language)
                label: placeholder
                text: ServiceAccountGlobal.key_password_input
                onTextChanged: if (ServiceAccountGlobal.key_password_input !== text) ServiceAccountGlobal.key_password_input = text
                onAccepted: ServiceAccountGlobal.replace_account_key()
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 32
            spacing: 8
            SettingsButton {
                objectName: "replace_key_confirm"
                Layout.minimumWidth: 40
                danger: true
                enabled: !root.running && (!root.copy_kept || ServiceAccountGlobal.key_password_input !== "")
                text: SettingsStrings.replace_account_key(Language.language)
                onClicked: ServiceAccountGlobal.replace_account_key()
            }
            SettingsButton {
                objectName: "replace_key_cancel"
                Layout.minimumWidth: 40
                enabled: !root.running
                text: AccountKeyTexts.cancel_label(Language.language)
                onClicked: ServiceAccountGlobal.replace_confirm_open = false
            }
            Item { Layout.fillWidth: true }
        }
    }
}
