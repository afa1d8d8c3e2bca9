// A message shown alone: its full header and its body, one above the
// other over the whole width, without a card around them.
import QtQuick
import Kelvaran.Globals as K

Column {
    id: root
    objectName: "reader_card"
    property var entry
    property Flickable view
    spacing: 12

    Accessible.role: Accessible.ListItem
    Accessible.name: entry ? entry.accessible_label : ""

    MessageHeaderBlock {
        width: parent.width
        entry: root.entry
    }
    Rectangle {
        width: parent.width
        height: 1
        color: K.Palette.colors.border_subtle
    }
    MessageContent {
        width: parent.width
        entry: root.entry
        view: root.view
    }
}
