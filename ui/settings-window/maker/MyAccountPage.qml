// My account: the key-restored notice or the reason the key could not
// be recovered, the account error, then the account
// card: the rows that open the account's addresses and the password
// change, the data export, the mailing lists once there is one, the
// sign-out row with its confirmation and the deletion row.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Item {
    id: root
    objectName: "my_account_page"
    implicitHeight: column.implicitHeight
    // The lists row shows their number: read them each time the page opens.
    Component.onCompleted: ListsGlobal.load_lists()

    component Divider: Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Palette.colors.border_subtle }
    // The account key came back with the sign-in.
    component AccountKeyRecoveredNotice: SettingsStatusBadge {
        objectName: "account_restored_notice"
        text: MakerTexts.key_restored_notice(Language.language)
    }
    // The key's backup could not be opened at sign-in: the reason.
    component AccountKeyRecoveryErrorNotice: SettingsStatusBadge {
        objectName: "account_recovery_error_notice"
        alert: true
        text: AccountSessionGlobal.restore_error
    }
    // Once the lists are loaded and there is one: how many.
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
        // Each notice exists only while account_notice names it.
        Loader {
            Layout.fillWidth: true
            Layout.preferredHeight: item ? item.implicitHeight : 0
            visible: active
            active: AccountSessionGlobal.account_notice === AccountNotice.KeyRecovered
            sourceComponent: AccountKeyRecoveredNotice {}
        }
        Loader {
            Layout.fillWidth: true
            Layout.preferredHeight: item ? item.implicitHeight : 0
            visible: active
            active: AccountSessionGlobal.account_notice === AccountNotice.KeyRecoveryFailed
            sourceComponent: AccountKeyRecoveryErrorNotice {}
        }
        // The status card: the error of the last sign-out or status
        // refresh, 16 px inside a card of the page's width. It holds nothing
        // else, so without an error it is not laid out at all and nothing
        // stands between the notices and the account section.
        Loader {
            Layout.fillWidth: true
            Layout.preferredHeight: item ? item.implicitHeight : 0
            visible: active
            active: AccountSessionGlobal.account_error !== ""
            sourceComponent: Component {
                Rectangle {
                    objectName: "account_status_card"
                    implicitHeight: error_line.implicitHeight + 32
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
                    Loader {
                        Layout.fillWidth: true
                        Layout.preferredHeight: item ? item.implicitHeight : 0
                        visible: active
                        active: ListsGlobal.lists_count > 0
                        sourceComponent: MailingListsRow {}
                    }
                    // The account's address and Sign out, under a line: the
                    // row 52 px with its 8 px above and below, the button
                    // centred in it.
                    ColumnLayout {
                        objectName: "account_address_block"
                        Layout.fillWidth: true
                        Layout.minimumHeight: 52
                        spacing: 0
                        Divider {}
                        RowLayout {
                            objectName: "account_address_row"
                            Layout.fillWidth: true
                            // 52 with the 8 px above and below.
                            Layout.minimumHeight: 52 - 16
                            Layout.leftMargin: 16
                            Layout.rightMargin: 16
                            Layout.topMargin: 8
                            Layout.bottomMargin: 8
                            spacing: 12
                            SettingRow {
                                objectName: "account_email_title"
                                Layout.fillWidth: true
                                Layout.alignment: Qt.AlignVCenter
                                title: AccountSessionGlobal.account_email
                            }
                            SettingsButton {
                                objectName: "sign_out_button"
                                Layout.alignment: Qt.AlignVCenter
                                Layout.minimumWidth: 40
                                Layout.preferredHeight: 32
                                text: MakerTexts.sign_out(Language.language)
                                icon: "log_out"
                                onClicked: AccountSessionGlobal.sign_out_confirm_open = true
                            }
                        }
                    }
                    Loader {
                        Layout.fillWidth: true
                        Layout.preferredHeight: item ? item.implicitHeight : 0
                        visible: active
                        active: AccountSessionGlobal.sign_out_confirm_open
                        sourceComponent: Component { SignOutConfirm {} }
                    }
                    AccountDeletionRow { Layout.fillWidth: true }
                }
            }
            // The section's note place, empty: nothing under the card.
            SettingsGroup {
                Layout.fillWidth: true
                note: ""
            }
        }
    }
}
