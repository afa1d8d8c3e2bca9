// What the maker-account area shows before the application knows whether
// this device is signed in: one muted ellipsis, one line of text high.
import Kelvaran.Globals
import QtQuick

Text {
    objectName: "account_area_waiting"
    text: "\u2026"
    textFormat: Text.PlainText
    color: Palette.colors.text_muted
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
