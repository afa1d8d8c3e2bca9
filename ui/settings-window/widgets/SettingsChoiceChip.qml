// The filled main action of a small form, by its other name: the accent
// button, its label at the start of the room between the paddings.
import Kelvaran.Globals
import QtQuick

SettingsAccentButton {
    label_alignment: Text.AlignLeft
}
