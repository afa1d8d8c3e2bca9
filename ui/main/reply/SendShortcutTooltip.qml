// The send shortcut shown under the reply's send button while the pointer
// is over it, centred on the button.
import Kelvaran.Globals
import QtQuick

Rectangle {
    id: root
    objectName: "send_shortcut_tooltip"
    property real button_width: 0
    width: hint.implicitWidth + 14
    height: 22
    x: (button_width - width) / 2
    y: 40
    radius: 4
    color: Palette.colors.hint_bubble
    z: 10

    Text {
        id: hint
        textFormat: Text.PlainText
        x: (root.width - width) / 2
        y: (22 - height) / 2
        text: SharedTexts.send_shortcut_hint(Language.language)
        font.pointSize: 12 * 0.75
        color: Palette.colors.on_accent
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
