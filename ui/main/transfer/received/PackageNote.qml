// The muted sentence a package card shows while its package has no status
// yet: what the user's request would fetch and check.
import Kelvaran.Globals
import QtQuick

Text {
    objectName: "package_note"
    property string note_text: ""
    text: note_text
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    font.pixelSize: 13
    color: Palette.colors.text_muted
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
