// The subscriber's name under the address, on one line ending in an
// ellipsis when too long.
import Kelvaran.Globals
import QtQuick

Text {
    property string name: ""
    text: name
    textFormat: Text.PlainText
    elide: Text.ElideRight
    font: Fonts.font("Nunito", 12.5, 400)
    color: Palette.colors.text_secondary
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
