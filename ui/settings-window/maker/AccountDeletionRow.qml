// The deletion of the maker account: a row whose button opens the
// confirmation (panel 2): the warning, the password field, "Delete permanently" and
// Cancel. The handler takes the password out of the global when it sends.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Item {
    id: root
    objectName: "account_delete_row"
    readonly property bool open: ServiceAccountGlobal.account_panel === AccountPanel.DeleteConfirm

    implicitHeight: 1 + column.implicitHeight

    // The confirmation: what goes with the account, then the password,
    // which holds the keyboard from the moment the confirmation opens;
    // Escape closes it as Cancel does.
    component AccountDeletionConfirm: ModalScope {
        objectName: "delete_confirm"
        implicitHeight: confirm_column.implicitHeight
        Accessible.role: Accessible.Dialog
        Accessible.name: MakerTexts.delete_account(Language.language)
        onEscape_pressed: if (!ServiceAccountGlobal.delete_running) ServiceAccountGlobal.show_account_panel(AccountPanel.None)
        ColumnLayout {
            id: confirm_column
            width: parent.width
            spacing: 8
            SettingsBodyText {
                objectName: "delete_warning"
                Layout.fillWidth: true
                font_size: 13
                text: MakerTexts.delete_warning(Language.language)
            }
            SettingsTextField {
                objectName: "delete_password_field"
                Layout.fillWidth: true
                Layout.preferredHeight: 36
                password: true
                autofocus: true
                placeholder: MakerTexts.delete_password(Language.language)
                label: placeholder
                text: ServiceAccountGlobal.delete_password_input
                onTextChanged: if (ServiceAccountGlobal.delete_password_input !== text) ServiceAccountGlobal.delete_password_input = text
                onAccepted: ServiceAccountGlobal.delete_account()
            }
            SettingsStatusBadge {
                objectName: "delete_error"
                Layout.fillWidth: true
                alert: true
                text: ServiceAccountGlobal.delete_error
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                SettingsButton {
                    objectName: "delete_confirm_button"
                    Layout.minimumWidth: 40
                    destructive: true
                    enabled: !ServiceAccountGlobal.delete_running && ServiceAccountGlobal.delete_password_input !== ""
                    text: MakerTexts.delete_permanently(Language.language)
                    onClicked: ServiceAccountGlobal.delete_account()
                }
                SettingsButton {
                    objectName: "delete_cancel_button"
                    Layout.minimumWidth: 40
                    enabled: !ServiceAccountGlobal.delete_running
                    text: MakerTexts.cancel_label(Language.language)
                    onClicked: ServiceAccountGlobal.show_account_panel(AccountPanel.None)
                }
                Item { Layout.fillWidth: true }
            }
        }
    }

    // The line that parts the row from the rows above it.
    Rectangle {
        objectName: "account_delete_divider"
        width: root.width
        height: 1
        color: Palette.colors.border_subtle
    }
    ColumnLayout {
        id: column
        x: 16
        y: 1
        width: root.width - 32
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 52
            spacing: 12
            SettingRow {
                Layout.fillWidth: true
                title: MakerTexts.delete_account(Language.language)
            }
            SettingsButton {
                objectName: "delete_account_button"
                Layout.minimumWidth: 40
                destructive: true
                enabled: !root.open
                text: MakerTexts.delete_account(Language.language)
                onClicked: ServiceAccountGlobal.show_account_panel(AccountPanel.DeleteConfirm)
            }
        }
        Loader {
            Layout.fillWidth: true
            Layout.preferredHeight: item ? item.implicitHeight : 0
            // The confirmation's own 4 px above and 16 px below, and the
            // 16 px its slot adds under it.
            Layout.topMargin: 4
            Layout.bottomMargin: 16 + 16
            visible: active
            active: root.open
            sourceComponent: AccountDeletionConfirm {}
        }
    }
}
