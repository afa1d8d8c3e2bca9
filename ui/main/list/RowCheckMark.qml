// The accent check circle that takes the avatar's place in a checked row.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Rectangle {
    width: 36
    height: 36
    radius: 18
    color: Palette.colors.accent_fixed
    Icon {
        x: 9
        y: 9
        size: 18
        source: "check"
        tint: Palette.colors.on_accent
    }
}
