// The amber star that ends the last line of a starred row, at the top of
// the line, in the same colour in both themes.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Icon {
    Layout.preferredWidth: 15
    Layout.preferredHeight: 15
    Layout.alignment: Qt.AlignTop
    name: "star"
    size: 15
    tint: Palette.colors.starred
    Accessible.ignored: true
}
