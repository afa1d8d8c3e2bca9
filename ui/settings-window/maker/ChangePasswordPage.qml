// The password change: the current password, the new one twice, "Sign out
// my other devices" with its hint, the check or service error, the result
// notice, and the main action. The handler empties the three fields when
// the request goes.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Settings

Item {
    id: root
    objectName: "change_password_page"
    readonly property int check: ServiceAccountGlobal.password_check
    readonly property int changed: ServiceAccountGlobal.password_changed
    readonly property int sessions: ServiceAccountGlobal.signed_out_sessions
    readonly property bool french: Math.abs(Language.language - 1) >= 1e-6 && Math.abs(Language.language - 2) >= 1e-6
    readonly property bool one: french ? sessions <= 1 : sessions === 1

    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        width: root.width
        spacing: 12
        SettingsBackHeader {
            objectName: "change_password_back"
            Layout.fillWidth: true
            Layout.preferredHeight: 44
            title: MakerTexts.password(Language.language)
            onClicked: ServiceAccountGlobal.open_account_page(0)
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: fields.implicitHeight + 32
            radius: 12
            color: Palette.colors.surface
            border.width: 1
            border.color: Palette.colors.border_subtle
            ColumnLayout {
                id: fields
                x: 16
                y: 16
                width: parent.width - 32
                spacing: 10
                SettingsTextField {
                    objectName: "current_password_field"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 36
                    password: true
                    placeholder: MakerTexts.current_password(Language.language)
                    label: placeholder
                    text: ServiceAccountGlobal.current_password_input
                    onTextChanged: if (ServiceAccountGlobal.current_password_input !== text) ServiceAccountGlobal.current_password_input = text
                    onAccepted: ServiceAccountGlobal.change_password()
                }
                SettingsTextField {
                    objectName: "new_password_field"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 36
                    password: true
                    placeholder: MakerTexts.new_password(Language.language)
                    label: placeholder
                    text: ServiceAccountGlobal.new_password_input
                    onTextChanged: if (ServiceAccountGlobal.new_password_input !== text) ServiceAccountGlobal.new_password_input = text
                    onAccepted: ServiceAccountGlobal.change_password()
                }
                SettingsTextField {
                    objectName: "confirm_password_field"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 36
                    password: true
                    placeholder: MakerTexts.confirm_password(Language.language)
                    label: placeholder
                    text: ServiceAccountGlobal.confirm_password_input
                    onTextChanged: if (ServiceAccountGlobal.confirm_password_input !== text) ServiceAccountGlobal.confirm_password_input = text
                    onAccepted: ServiceAccountGlobal.change_password()
                }
                SettingsCheckBox {
                    objectName: "sign_out_others_box"
                    Layout.fillWidth: true
                    text: MakerTexts.sign_out_others(Language.language)
                    checked: ServiceAccountGlobal.sign_out_other_devices
                    onCheckedChanged: if (ServiceAccountGlobal.sign_out_other_devices !== checked) ServiceAccountGlobal.sign_out_other_devices = checked
                }
                SettingsBodyText {
                    Layout.fillWidth: true
                    font_size: 12.5
                    color: Palette.colors.text_muted
                    text: MakerTexts.sign_out_others_hint(Language.language)
                }
                SettingsStatusBadge {
                    objectName: "password_error_line"
                    Layout.fillWidth: true
                    alert: true
                    text: root.check === 1 ? MakerTexts.password_too_short(Language.language)
                          : root.check === 2 ? MakerTexts.password_mismatch(Language.language)
                          : ServiceAccountGlobal.password_error
                }
                SettingsStatusBadge {
                    objectName: "password_changed_notice"
                    Layout.fillWidth: true
                    text: root.changed === 1 ? MakerTexts.password_changed(Language.language)
                          : root.changed === 2 ? (root.one ? MakerTexts.password_changed_one(Language.language)
                                                           : MakerTexts.password_changed_many(Language.language)).replace("%1", root.sessions)
                          : ""
                }
                RowLayout {
                    spacing: 8
                    SettingsChoiceChip {
                        objectName: "change_password_button"
                        enabled: !ServiceAccountGlobal.password_busy && ServiceAccountGlobal.current_password_input !== ""
                                 && ServiceAccountGlobal.new_password_input !== ""
                        text: MakerTexts.change_password(Language.language)
                        onClicked: ServiceAccountGlobal.change_password()
                    }
                    SettingsButton {
                        objectName: "change_password_cancel"
                        text: MakerTexts.cancel_label(Language.language)
                        onClicked: ServiceAccountGlobal.open_account_page(0)
                    }
                    Item { Layout.fillWidth: true }
                }
            }
        }
    }
}
