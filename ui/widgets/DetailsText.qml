// The longer explanation of a form option or of a setting, under its line:
// nothing while closed, a wrapped muted paragraph with 14 px below it while
// open (an empty text keeps only the 14 px).
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property bool open: false
    property string text: ""
    // How long words wrap: at word boundaries by default; Text.Wrap also
    // breaks a word longer than the line (a fingerprint).
    property int wrap_mode: Text.WordWrap
    // The other names of the two inputs.
    property alias shown: root.open
    property alias hint_shown: root.open
    property alias hint_text: root.text
    clip: true
    implicitHeight: open ? (text !== "" ? body.implicitHeight : 0) + 14 : 0
    height: implicitHeight
    Text {
        id: body
        visible: root.open
        Accessible.ignored: !root.open
        textFormat: Text.PlainText
        x: 16
        width: Math.max(0, root.width - 32)
        text: root.text
        wrapMode: root.wrap_mode
        font.pixelSize: 13
        color: Palette.colors.text_secondary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
