// A word-wrapped text block as high as its text needs at the given width.
import QtQuick
import Kelvaran.Globals as K

Text {
    property real font_size: 13
    property int font_weight: Font.Normal
    property color text_color: K.Palette.colors.text_secondary
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    color: text_color
    // Through the point size, so that a fractional size such as 14.5 px is
    // not laid out at a whole pixel size.
    font: K.Fonts.font(K.Fonts.ui_family, font_size, font_weight)
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
