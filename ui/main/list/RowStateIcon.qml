// A state icon of a row's first line (muted, important, answered, forwarded,
// attachment): a tinted line icon; the row creates it while its fact holds.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Icon {
    id: root
    property bool important: false
    property string label: ""
    size: 13
    tint: important ? Palette.colors.row_important : Palette.colors.text_muted
    Accessible.role: Accessible.Graphic
    Accessible.name: label
}
