// The delivery reports' lines under a sent bubble, against the right edge.
import QtQuick
import Kelvaran.Globals as K

Text {
    id: root
    objectName: "bubble_note_line"
    property string note: ""
    text: note
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    horizontalAlignment: Text.AlignRight
    font.pointSize: 12 * 0.75
    color: K.Palette.colors.text_secondary
    Accessible.role: Accessible.StaticText
    Accessible.name: note
}
