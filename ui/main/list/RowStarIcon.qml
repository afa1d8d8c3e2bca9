// The amber star that ends the last line of a starred row, at the top of
// the line, in the same colour in both themes.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Icon {
    source: "star"
    size: 15
    tint: Palette.colors.starred
    Accessible.ignored: true
}
