// The one muted line the invitation card shows in place of the organiser's
// actions. It never wraps or elides; the card supplies the length its
// height is taken from (20 px less), and the text is centred in it.
import QtQuick
import Kelvaran.Globals as K

Text {
    property string note_text: ""
    property real row_length: 52
    height: Math.max(0, row_length - 20)
    verticalAlignment: Text.AlignVCenter
    text: note_text
    textFormat: Text.PlainText
    wrapMode: Text.NoWrap
    font.pixelSize: 13
    font.weight: Font.DemiBold
    color: K.Palette.colors.text_secondary
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
