// What an empty list says: no results of a search, nothing unread, nothing
// in the category, or no message at all. ListSearchingMessage uses it for
// "Searching…".
// One centred line in the height the rows would fill: a narrow pane cuts
// the sentence at its edges rather than wrapping or shortening it.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property string text: ""
    implicitHeight: label.implicitHeight

    Text {
        id: label
        objectName: "list_empty_text"
        textFormat: Text.PlainText
        anchors.fill: parent
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.NoWrap
        elide: Text.ElideNone
        text: root.text
        color: Palette.colors.text_muted
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
