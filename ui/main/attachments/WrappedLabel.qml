// A word-wrapped text block as high as its text needs at the given width.
import QtQuick
import Kelvaran.Globals as K

Text {
    property real font_size: 13
    property int font_weight: Font.Normal
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    color: K.Palette.colors.text_secondary
    font.pixelSize: font_size
    font.weight: font_weight
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
