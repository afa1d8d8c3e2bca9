// The grey "or" between two key combinations of one shortcut.
import Kelvaran.Globals
import QtQuick

Text {
    textFormat: Text.PlainText
    verticalAlignment: Text.AlignVCenter
    text: SharedTexts.or_label(Language.language)
    color: Palette.colors.text_muted
    font.pixelSize: 12
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
