// A short status line in a signal colour: green for a good state, rose for
// one that asks for attention. An empty text takes no room; otherwise the
// line is 8 px taller than its text, which sits 4 px below its top.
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
        objectName: "status_badge_text"
        y: 4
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
