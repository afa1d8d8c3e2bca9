// "New group": opens the inbox-group editor on a new group.
import Kelvaran.Globals
import QtQuick

SidebarItem {
    icon: "plus"
    label: SidebarTexts.new_group_label(Language.language)
    strong: false
    onClicked: InboxGroups.new_group()
}
