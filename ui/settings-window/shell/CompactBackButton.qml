// The arrow of the one-column layout: one step back, as Escape goes.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

SquareIconButton {
    objectName: "compact_back_button"
    icon: "arrow_left"
    accessible_label: SettingsStrings.settings_title(Language.language)
    onClicked: SettingsState.escape_step()
}
