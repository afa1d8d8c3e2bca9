// My account: the key-restored notice or the reason the key could not
// be recovered, the status card with the account error, then the account
// card: the rows that open the account's addresses and the password
// change, the data export, the mailing lists once there is one, the
// sign-out row with its confirmation and the deletion row.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Settings

Item {
    id: root
    objectName: "my_account_page"
    implicitHeight: column.implicitHeight
    // The lists row shows their number: read them each time the page opens.
    Component.onCompleted: ListsGlobal.load_lists()

    component Divider: Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Palette.colors.border_subtle }
    // One notice about the account above the cards: the key restored here
    // (green), or the text the key restore left (alert).
    component AccountNoticeLine: SettingsStatusBadge {}
    // The row to the user's mailing lists, with how many there are.
    component MailingListsRow: SettingsLinkRow {
        objectName: "account_lists_row"
        title: SettingsStrings.my_mailing_lists(Language.language)
        value: String(ListsGlobal.lists_count)
        onClicked: ListsGlobal.open_lists_view()
    }

    ColumnLayout {
        id: column
        width: root.width
        spacing: 20
        Loader {
            Layout.fillWidth: true
            Layout.preferredHeight: item ? item.implicitHeight : 0
            visible: active
            active: Math.abs(AccountSessionGlobal.account_notice - 1) < 1e-6
            sourceComponent: Component {
                AccountNoticeLine {
                    objectName: "account_restored_notice"
                    text: MakerTexts.key_restored_notice(Language.language)
                }
            }
        }
        Loader {
            Layout.fillWidth: true
            Layout.preferredHeight: item ? item.implicitHeight : 0
            visible: active
            active: Math.abs(AccountSessionGlobal.account_notice - 2) < 1e-6
            sourceComponent: Component {
                AccountNoticeLine {
                    objectName: "account_recovery_error_notice"
                    alert: true
                    text: AccountSessionGlobal.restore_error
                }
            }
        }
        Rectangle {
            objectName: "account_status_card"
            visible: AccountSessionGlobal.account_error !== ""
            Layout.fillWidth: true
            Layout.preferredHeight: visible ? error_line.implicitHeight + 32 : 0
            radius: 12
            color: Palette.colors.surface
            border.width: 1
            border.color: Palette.colors.border_subtle
            SettingsStatusBadge {
                id: error_line
                objectName: "account_error_line"
                x: 16
                y: 16
                width: Math.max(0, parent.width - 32)
                alert: true
                text: AccountSessionGlobal.account_error
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            SettingsSection {
                Layout.fillWidth: true
                title: MakerTexts.my_account(Language.language)
            }
            Rectangle {
                objectName: "account_card"
                Layout.fillWidth: true
                Layout.preferredHeight: rows.implicitHeight + 2
                radius: 12
                color: Palette.colors.surface
                border.width: 1
                border.color: Palette.colors.border_subtle
                clip: true
                ColumnLayout {
                    id: rows
                    x: 1
                    y: 1
                    width: parent.width - 2
                    spacing: 0
                    AccountManageSection { Layout.fillWidth: true }
                    // Once the lists are loaded and there is one: how many.
                    Loader {
                        Layout.fillWidth: true
                        Layout.preferredHeight: item ? item.implicitHeight : 0
                        visible: active
                        active: ListsGlobal.lists_count > 0
                        sourceComponent: Component { MailingListsRow {} }
                    }
                    Divider {}
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.preferredHeight: 52
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        spacing: 12
                        SettingRow {
                            objectName: "account_email_title"
                            Layout.fillWidth: true
                            title: AccountSessionGlobal.account_email
                        }
                        SettingsButton {
                            objectName: "sign_out_button"
                            Layout.minimumWidth: 40
                            text: MakerTexts.sign_out(Language.language)
                            icon: "log_out"
                            onClicked: AccountSessionGlobal.sign_out_confirm_open = true
                        }
                    }
                    Loader {
                        Layout.fillWidth: true
                        Layout.preferredHeight: item ? item.implicitHeight : 0
                        visible: active
                        active: AccountSessionGlobal.sign_out_confirm_open
                        sourceComponent: Component { SignOutConfirm {} }
                    }
                    Divider {}
                    AccountDeleteRow { Layout.fillWidth: true }
                }
            }
        }
    }
}
