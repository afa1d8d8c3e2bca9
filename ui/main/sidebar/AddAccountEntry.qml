// "Add an account"; the sidebar says what a click opens.
import Kelvaran.Globals
import QtQuick

SidebarItem {
    icon: "plus"
    label: SharedTexts.add_account_label(Language.language)
    strong: false
}
