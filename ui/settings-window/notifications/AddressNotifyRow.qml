// One address of the per-address section: its switch says whether new
// mail to that address raises a desktop notification; a click asks for the
// opposite and the switch follows the stored choice.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

SettingsSwitchRow {
    id: root
    required property int index
    required property var row

    objectName: "address_notify_row_" + index
    title: row ? row.address : ""
    checked: row ? row.on : false
    switch_label: SettingsStrings.notify_address_label(Language.language).arg(row ? row.address : "")
    divider: index !== 0
    onToggled: (on) => SettingsState.notify_toggled(row.address, on)
}
