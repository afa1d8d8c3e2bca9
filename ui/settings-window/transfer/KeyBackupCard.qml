// The card that deposits the account key's copy with the service (state 2)
// or renews a copy that still holds the replaced key (state 4): the
// explanation, the service password, the upload's failure and the button.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Item {
    id: root
    objectName: "key_backup_card"
    readonly property bool renew: ServiceAccountGlobal.key_backup_state === KeyBackupState.StaleCopy

    implicitHeight: column.implicitHeight
    Component.onCompleted: password.settings_text_field_focus()

    ColumnLayout {
        id: column
        width: root.width
        spacing: 8
        SettingsBodyText {
            objectName: "key_backup_description"
            Layout.fillWidth: true
            font_size: 12.5
            color: root.renew ? Palette.colors.warning_text : Palette.colors.text_muted
            text: root.renew ? AccountKeyTexts.backup_renew_text(Language.language)
                             : AccountKeyTexts.backup_enable_text(Language.language)
        }
        SettingsTextField {
            id: password
            objectName: "key_backup_password"
            Layout.fillWidth: true
            Layout.preferredHeight: 36
            focus_allowed: true
            password: true
            placeholder: SettingsStrings.service_password(Language.language)
            label: placeholder
            text: ServiceAccountGlobal.key_password_input
            onTextChanged: if (ServiceAccountGlobal.key_password_input !== text) ServiceAccountGlobal.key_password_input = text
            onAccepted: ServiceAccountGlobal.backup_account_key()
        }
        SettingsStatusBadge {
            objectName: "key_backup_error"
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            alert: true
            text: ServiceAccountGlobal.key_backup_error
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 34
            spacing: 0
            SettingsChoiceChip {
                objectName: "key_backup_button"
                Layout.preferredHeight: 34
                enabled: !ServiceAccountGlobal.key_backup_running && ServiceAccountGlobal.key_password_input !== ""
                text: root.renew ? AccountKeyTexts.backup_renew_button(Language.language)
                                 : AccountKeyTexts.backup_enable_button(Language.language)
                onClicked: ServiceAccountGlobal.backup_account_key()
            }
            Item { Layout.fillWidth: true }
        }
    }
}
