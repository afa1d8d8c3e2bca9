// The password change: the current password, the new one twice, "Sign out
// my other devices" with its hint, the check or service error and the main
// action in a card, and the result notice under it. The handler empties the
// three fields once the service accepts the change; a refusal leaves them
// for a correction.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Item {
    id: root
    objectName: "change_password_page"
    readonly property int check: ServiceAccountGlobal.password_check
    readonly property int changed: ServiceAccountGlobal.password_changed
    readonly property int sessions: ServiceAccountGlobal.signed_out_sessions
    readonly property bool french: Math.abs(Language.language - 1) >= 1e-6 && Math.abs(Language.language - 2) >= 1e-6
    readonly property bool one: french ? sessions <= 1 : sessions === 1

    implicitHeight: column.implicitHeight

    // The result notices: one line in the green look under the card.
    component PasswordChangedNotice: SettingsStatusBadge {
        objectName: "password_changed_notice"
        text: MakerTexts.password_changed(Language.language)
    }
    component PasswordChangedCountNotice: SettingsStatusBadge {
        objectName: "password_changed_notice"
        text: (root.one ? MakerTexts.password_changed_one(Language.language)
                        : MakerTexts.password_changed_many(Language.language)).replace("%1", root.sessions)
    }

    ColumnLayout {
        id: column
        width: root.width
        spacing: 10
        SettingsBackHeader {
            objectName: "change_password_back"
            Layout.fillWidth: true
            Layout.preferredHeight: 44
            title: MakerTexts.password(Language.language)
            onClicked: ServiceAccountGlobal.open_account_page(AccountPage.MyAccount)
        }
        Rectangle {
            objectName: "change_password_card"
            Layout.fillWidth: true
            Layout.preferredHeight: fields.implicitHeight + 24 + 2
            radius: 8
            color: Palette.colors.surface
            border.width: 1
            border.color: Palette.colors.border_strong
            ColumnLayout {
                id: fields
                x: 12
                y: 1 + 12
                width: parent.width - 24
                spacing: 8
                SettingsTextField {
                    objectName: "current_password_field"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 36
                    password: true
                    autofocus: true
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
                    Layout.minimumHeight: 24
                    text: MakerTexts.sign_out_others(Language.language)
                    checked: ServiceAccountGlobal.sign_out_other_devices
                    onCheckedChanged: if (ServiceAccountGlobal.sign_out_other_devices !== checked) ServiceAccountGlobal.sign_out_other_devices = checked
                }
                SettingsBodyText {
                    objectName: "sign_out_others_hint"
                    Layout.fillWidth: true
                    font_size: 12
                    color: Palette.colors.text_muted
                    text: MakerTexts.sign_out_others_hint(Language.language)
                }
                SettingsStatusBadge {
                    objectName: "password_error_line"
                    Layout.fillWidth: true
                    Layout.preferredHeight: implicitHeight
                    alert: true
                    text: root.check === PasswordCheck.TooShort ? MakerTexts.password_too_short(Language.language)
                          : root.check === PasswordCheck.Mismatch ? MakerTexts.password_mismatch(Language.language)
                          : ServiceAccountGlobal.password_error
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
                        Layout.minimumWidth: 40
                        Layout.alignment: Qt.AlignTop
                        enabled: !ServiceAccountGlobal.password_busy
                        text: MakerTexts.cancel_label(Language.language)
                        onClicked: ServiceAccountGlobal.open_account_page(AccountPage.MyAccount)
                    }
                    Item { Layout.fillWidth: true }
                }
            }
        }
        Loader {
            objectName: "password_result_slot"
            Layout.fillWidth: true
            Layout.preferredHeight: item ? item.implicitHeight : 0
            visible: active
            active: root.changed === PasswordChanged.Changed || root.changed === PasswordChanged.OthersSignedOut
            sourceComponent: root.changed === PasswordChanged.OthersSignedOut ? count_notice : plain_notice
        }
    }
    Component { id: plain_notice; PasswordChangedNotice {} }
    Component { id: count_notice; PasswordChangedCountNotice {} }
}
