// Sending an old key to a new device: the new device shows the check code
// of its pairing key; the code typed here must match it before the key is
// sealed to that device. Once sent, a note takes the form's place.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Item {
    id: root
    objectName: "old_key_transfer_panel"
    readonly property bool sent: ServiceAccountGlobal.old_key_transfer_state === OldKeyTransferState.Sent
    readonly property bool running: ServiceAccountGlobal.old_key_transfer_state === OldKeyTransferState.Sending

    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        width: root.width
        spacing: 6
        Text {
            objectName: "old_key_transfer_title"
            Layout.fillWidth: true
            text: SettingsStrings.transfer_old_key(Language.language)
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: Fonts.font("Nunito", 13, 600)
            color: Palette.colors.text_primary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Loader {
            Layout.fillWidth: true
            Layout.preferredHeight: item ? item.implicitHeight : 0
            active: root.sent
            visible: active
            sourceComponent: SettingsStatusBadge {
                objectName: "old_key_sent_note"
                width: column.width
                text: SettingsStrings.key_sent_notice(Language.language)
            }
        }
        Loader {
            Layout.fillWidth: true
            active: !root.sent
            visible: active
            sourceComponent: ColumnLayout {
                width: column.width
                spacing: 6
                Component.onCompleted: code.settings_text_field_focus()
                SettingsTextField {
                    id: code
                    objectName: "old_key_code_field"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 36
                    focus_allowed: true
                    placeholder: SettingsStrings.code_on_new_device(Language.language)
                    label: placeholder
                    text: ServiceAccountGlobal.old_key_transfer_code
                    onTextChanged: if (ServiceAccountGlobal.old_key_transfer_code !== text) ServiceAccountGlobal.old_key_transfer_code = text
                    onAccepted: ServiceAccountGlobal.transfer_old_keys()
                }
                SettingsStatusBadge {
                    objectName: "old_key_send_error"
                    Layout.fillWidth: true
                    Layout.preferredHeight: implicitHeight
                    alert: true
                    text: ServiceAccountGlobal.old_key_transfer_error
                }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 34
                    spacing: 0
                    SettingsChoiceChip {
                        objectName: "old_key_send_button"
                        Layout.preferredHeight: 34
                        enabled: !root.running && ServiceAccountGlobal.old_key_transfer_code !== ""
                        text: SettingsStrings.send_key(Language.language)
                        onClicked: ServiceAccountGlobal.transfer_old_keys()
                    }
                    Item { Layout.fillWidth: true }
                }
            }
        }
    }
}
