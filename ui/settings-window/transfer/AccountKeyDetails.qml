// The account key column: the key held here, the slot of its copy kept by
// the service, the replacement (button or confirmation), the replacement's
// failure line and the old keys. A block exists only while its condition
// holds; the slot and the failure line always keep their cells.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Item {
    id: root
    objectName: "account_key_details"
    readonly property real backup_state: ServiceAccountGlobal.key_backup_state
    function state_is(n) { return Math.abs(root.backup_state - n) < 1e-6 }

    implicitHeight: column.implicitHeight + 12

    ColumnLayout {
        id: column
        x: 16
        width: Math.max(0, root.width - 32)
        spacing: 12
        Loader {
            Layout.fillWidth: true
            active: ServiceAccountGlobal.key_flag_a && ServiceAccountGlobal.key_flag_b
            visible: active
            sourceComponent: CurrentKeySummary { width: column.width }
        }
        // The slot of the key copy: at most one of its three blocks.
        ColumnLayout {
            objectName: "key_backup_slot"
            Layout.fillWidth: true
            spacing: 0
            Loader {
                Layout.fillWidth: true
                active: root.state_is(KeyBackupState.Kept)
                visible: active
                sourceComponent: SettingsBodyText {
                    objectName: "key_backup_on_note"
                    width: column.width
                    font_size: 12.5
                    color: Palette.colors.text_muted
                    text: AccountKeyTexts.backup_on_note(Language.language)
                }
            }
            Loader {
                Layout.fillWidth: true
                active: root.state_is(KeyBackupState.NoCopy) || root.state_is(KeyBackupState.StaleCopy)
                visible: active
                sourceComponent: KeyBackupCard { width: column.width }
            }
            Loader {
                Layout.fillWidth: true
                active: root.state_is(KeyBackupState.NoCopyKeyElsewhere)
                visible: active
                sourceComponent: SettingsBodyText {
                    objectName: "key_missing_note"
                    width: column.width
                    font_size: 12.5
                    color: Palette.colors.text_muted
                    text: AccountKeyTexts.key_missing_note(Language.language)
                }
            }
        }
        Loader {
            Layout.fillWidth: true
            Layout.preferredHeight: 32
            active: ServiceAccountGlobal.key_flag_a && !ServiceAccountGlobal.replace_confirm_open
            visible: active
            sourceComponent: RowLayout {
                width: column.width
                height: 32
                spacing: 0
                SettingsButton {
                    objectName: "replace_key_button"
                    Layout.minimumWidth: 40
                    danger: true
                    enabled: !ServiceAccountGlobal.replace_running
                    text: AccountKeyTexts.replace_key_button(Language.language)
                    onClicked: ServiceAccountGlobal.replace_confirm_open = true
                }
                Item { Layout.fillWidth: true }
            }
        }
        Loader {
            Layout.fillWidth: true
            active: ServiceAccountGlobal.replace_confirm_open
            visible: active
            sourceComponent: ReplaceKeyConfirmation { width: column.width }
        }
        SettingsStatusBadge {
            objectName: "replace_key_error"
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            alert: true
            text: ServiceAccountGlobal.replace_error
        }
        Loader {
            Layout.fillWidth: true
            active: ServiceAccountGlobal.old_keys !== null && ServiceAccountGlobal.old_keys.count > 0
            visible: active
            sourceComponent: OldKeysSection { width: column.width }
        }
    }
}
