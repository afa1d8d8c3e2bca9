// A paragraph of the newsletter card: wrapped 12.5 px text, bold when
// `strong`, in the card's secondary text colour unless told otherwise.
import Kelvaran.Globals
import QtQuick

Text {
    property bool strong: false
    property color colour: Palette.colors.text_secondary
    objectName: "newsletter_note"
    textFormat: Text.PlainText
    wrapMode: Text.WordWrap
    font.pointSize: 12.5 * 0.75
    font.weight: strong ? Font.DemiBold : Font.Normal
    color: colour
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    Accessible.ignored: !visible
}
