// The bold title line of a card of the mailing-lists page.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts

Text {
    property real font_size: 14
    Layout.fillWidth: true
    textFormat: Text.PlainText
    elide: Text.ElideRight
    verticalAlignment: Text.AlignVCenter
    font: Fonts.font("Nunito", font_size, 700)
    color: Palette.colors.text_primary
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
