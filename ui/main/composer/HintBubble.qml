// The dark bubble that explains an option button while the pointer is over
// it. Its width is estimated from the number of user-perceived characters
// (6.6 px each plus 16 of padding, at most 300); the text wraps inside.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Rectangle {
    id: root
    property string text: ""

    // User-perceived characters: an accented letter written with a
    // combining mark or an emoji sequence counts once.
    readonly property int character_count: Fonts.grapheme_count(text)
    // The estimate is taken to single precision before the cap.
    readonly property real bubble_width: Math.min(Math.fround(6.6 * character_count + 16), 300)

    y: 36
    width: bubble_width
    height: label.implicitHeight + 10
    radius: 4
    color: Palette.colors.hint_bubble
    Accessible.ignored: true

    Text {
        id: label
        textFormat: Text.PlainText
        x: 8
        y: 5
        width: root.bubble_width - 16
        text: root.text
        wrapMode: Text.Wrap
        font.pointSize: 12 * 0.75
        color: Palette.colors.on_accent
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
