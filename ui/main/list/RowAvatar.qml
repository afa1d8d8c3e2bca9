// The sender's badge in a row's check slot while the row is not checked:
// the colour and initials the row record carries.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Avatar {
    property var row: null
    x: (36 - size) / 2
    y: (36 - size) / 2
    color: row ? row.avatar_color : Palette.colors.accent_fixed
    initials: row ? row.initials : ""
}
