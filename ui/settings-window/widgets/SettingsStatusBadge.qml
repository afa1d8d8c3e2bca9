// A short status line in a signal colour: green for a good state, rose for
// one that asks for attention. An empty text takes no room.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property string text: ""
    property bool attention: false
    // Other names of the attention look: an alert, or a step still pending
    // after a failed attempt.
    property alias alert: root.attention
    property alias pending: root.attention

    implicitHeight: text !== "" ? line.implicitHeight + 8 : 0

    Text {
        id: line
        width: root.width
        visible: root.text !== ""
        text: root.text
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font: Fonts.font("Nunito", 12.5, 400)
        color: root.attention ? Palette.colors.danger : Palette.colors.success_text
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Accessible.ignored: root.text === ""
    }
}
