// The leading icon of a sidebar entry, 17 px, light on the current entry
// and muted on the others.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Icon {
    property bool active: false
    size: 17
    y: 10
    tint: active ? Palette.colors.navigation_text : Palette.colors.navigation_icon
}
