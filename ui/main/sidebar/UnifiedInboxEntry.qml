// "All inboxes": every address's inbox in one list, current while that view
// is shown; its number is the unread total of all accounts.
import Kelvaran.Globals
import QtQuick

SidebarItem {
    icon: "layers"
    label: SharedTexts.all_inboxes_label(Language.language)
    count: MailList.unread_total
    selected: MailList.group_view && InboxGroups.current_group_id === ""
    onClicked: MailList.show_all_inboxes()
}
