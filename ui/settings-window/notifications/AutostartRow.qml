// The start-at-sign-in line: the switch shows whether the autostart entry
// exists; a click asks to write or remove it.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

SettingsSwitchRow {
    objectName: "autostart_row"
    title: SettingsStrings.start_at_sign_in(Language.language)
    description: GeneralSettingsTexts.autostart_description(Language.language)
    help: GeneralSettingsTexts.autostart_help(Language.language)
    checked: SystemGlobal.autostart
    switch_label: SettingsStrings.start_at_sign_in(Language.language)
    divider: true
    onToggled: (on) => SystemGlobal.autostart_toggled(on)
}
