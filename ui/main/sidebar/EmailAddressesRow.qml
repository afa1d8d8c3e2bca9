// The sidebar row that opens the address editor: a gear and "Email
// addresses", never shown selected. A click sets the editor's flag; the
// editor view and its handlers do the rest.
import Kelvaran.Globals
import QtQuick

SidebarItem {
    icon: "gear"
    label: SharedTexts.email_addresses_label(Language.language)
    strong: false
    onClicked: Accounts.editor_open = true
}
