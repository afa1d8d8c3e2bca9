// The gear at the right end of the current account's row: a 28-px icon
// button named for that account's settings. The row places it and says
// what a click does.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

SquareIconButton {
    objectName: "account_settings_button"
    size: 28
    icon: "gear"
    icon_color: Palette.colors.navigation_icon
    hover_color: Palette.colors.navigation_hover
    accessible_label: SidebarTexts.account_settings_label(Language.language)
}
