// What an empty list says: no results of a search, nothing unread, nothing
// in the category, or no message at all; "Searching…" while a search runs.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property string text: ""
    implicitHeight: label.implicitHeight + 64

    Text {
        id: label
        objectName: "list_empty_text"
        textFormat: Text.PlainText
        x: 16
        y: 32
        width: Math.max(0, root.width - 32)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: root.text
        font.pointSize: 13.5 * 0.75
        color: Palette.colors.text_muted
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
