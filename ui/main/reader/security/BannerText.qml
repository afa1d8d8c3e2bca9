// One explanatory line of the remote-content banner: 13 px, wrapped at its
// width, as high as its wrapped text, so the row that holds it grows with
// its lines.
import Kelvaran.Globals
import QtQuick

Text {
    id: root
    property color text_color: Palette.colors.text_secondary
    property int text_weight: 400

    wrapMode: Text.WordWrap
    textFormat: Text.PlainText
    verticalAlignment: Text.AlignVCenter
    font.pixelSize: 13
    font.weight: root.text_weight
    color: root.text_color
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
