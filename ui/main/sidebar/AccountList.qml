// The accounts of the "Inboxes" box, one row each in account order. With
// the box open every row shows; collapsed, only the row of the account
// being shown stays, with its settings button (none while a group or all
// inboxes are shown). A hidden row takes no room. A click leaves a group
// view, then shows the account.
import Kelvaran.Globals
import QtQuick

Repeater {
    id: root
    property real row_width: 0
    property int selected_account_index: -1
    signal account_selected(int index)
    signal settings_requested(int index)

    delegate: Item {
        id: account_slot
        required property var row
        required property int index
        // This slot's entry of the sidebar's account model.
        readonly property var account: row
        readonly property bool current: !MailList.group_view && index === root.selected_account_index
        readonly property bool shown: MailList.sidebar_boxes_open || current
        width: root.row_width
        height: shown ? 37 : 0
        visible: shown
        AccountListRow {
            objectName: "account_row_" + account_slot.index
            width: root.row_width
            account: account_slot.account
            selected: account_slot.current
            show_settings_button: account_slot.current
                && account_slot.index < (Accounts.accounts ? Accounts.accounts.count : 0)
            onClicked: {
                MailList.leave_group_view()
                root.account_selected(account_slot.index)
            }
            onSettings_requested: root.settings_requested(account_slot.index)
        }
    }
}
