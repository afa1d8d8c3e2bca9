import Kelvaran.Globals
import QtQuick

Rectangle {
    color: Palette.colors.surface
    // "#ffffff" in a comment is not a literal
    Text {
        text: "<b>not bold</b>"
        textFormat: Text.PlainText
        color: Palette.colors.text_primary
        Rectangle { color: Palette.colors.accent }
    }
}
