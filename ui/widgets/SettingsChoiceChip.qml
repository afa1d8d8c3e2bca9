// The filled main action of a small form, by its other name: the accent
// button, its label at the start of the room between the paddings.
// `selected` is its enabled state: filled and clickable, or grey and inert.
import Kelvaran.Globals
import QtQuick

SettingsAccentButton {
    id: chip
    property alias selected: chip.enabled
    label_alignment: Text.AlignLeft
}
