// The muted text at the right end of a menu row (a key letter, "›" for a
// row that leads to another page); its row says when there is one.
import Kelvaran.Globals
import QtQuick

Text {
    property string hint: ""
    textFormat: Text.PlainText
    text: hint
    height: 34
    font.pointSize: 12 * 0.75
    verticalAlignment: Text.AlignVCenter
    color: Palette.colors.text_muted
}
