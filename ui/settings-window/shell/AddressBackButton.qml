// The arrow that leaves one address's settings for the address list of
// the first page.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

SquareIconButton {
    objectName: "address_back_button"
    icon: "arrow_left"
    accessible_label: SettingsStrings.nav_email_addresses(Language.language)
    onClicked: SettingsState.open_address_index = -1
}
