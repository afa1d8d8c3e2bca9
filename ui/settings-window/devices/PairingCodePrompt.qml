// The line above a pairing code's field that says where the code is shown.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts

Text {
    Layout.fillWidth: true
    textFormat: Text.PlainText
    font: Fonts.font("Nunito", 13, 600)
    color: Palette.colors.text_secondary
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
