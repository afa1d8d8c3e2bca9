// The explanation of a setting under its row, shown while the row's help
// is open; closed, it takes no height.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property string text: ""
    property bool shown: false
    // How long words wrap: at word boundaries by default; Text.Wrap also
    // breaks a word longer than the line (a fingerprint).
    property int wrap_mode: Text.WordWrap
    // The other names of the two inputs.
    property alias hint_text: root.text
    property alias hint_shown: root.shown

    clip: true
    implicitHeight: shown ? (text !== "" ? hint.implicitHeight : 0) + 14 : 0

    Text {
        id: hint
        x: 16
        width: Math.max(0, root.width - 32)
        visible: root.shown
        text: root.text
        textFormat: Text.PlainText
        wrapMode: root.wrap_mode
        font.pixelSize: 13
        color: Palette.colors.text_secondary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Accessible.ignored: !root.shown
    }
}
