// The dark bubble that explains an option button while the pointer is over
// it. Its width is estimated from the number of user-perceived characters
// (6.6 px each plus 16 of padding, at most 300); the text wraps inside.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Rectangle {
    id: root
    property string text: ""

    // User-perceived characters: combining marks, variation selectors, skin
    // tones and whatever a zero-width joiner glues on join the character
    // before them, and two regional indicators make one flag.
    readonly property int character_count: {
        let n = 0
        let joined = false
        let pending_flag = false
        for (const ch of text) {
            const c = ch.codePointAt(0)
            const extends_previous = (c >= 0x300 && c <= 0x36f) || (c >= 0x1ab0 && c <= 0x1aff)
                || (c >= 0x1dc0 && c <= 0x1dff) || (c >= 0x20d0 && c <= 0x20ff) || (c >= 0xfe00 && c <= 0xfe0f)
                || (c >= 0xfe20 && c <= 0xfe2f) || (c >= 0x1f3fb && c <= 0x1f3ff) || (c >= 0xe0020 && c <= 0xe007f)
            if (c === 0x200d) { joined = true; continue }
            if (extends_previous && n > 0) continue
            if (joined && n > 0) { joined = false; continue }
            joined = false
            const flag = c >= 0x1f1e6 && c <= 0x1f1ff
            if (flag && pending_flag) { pending_flag = false; continue }
            pending_flag = flag
            ++n
        }
        return n
    }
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
