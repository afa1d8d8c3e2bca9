// Caption above an option card; takes room (text and an 8-px gap) only
// while its text is not empty.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property string text: ""
    implicitHeight: text !== "" ? caption.implicitHeight + 8 : 0
    height: implicitHeight
    clip: true
    Text {
        id: caption
        visible: root.text !== ""
        textFormat: Text.PlainText
        x: 4
        width: root.width
        text: root.text
        font.pointSize: 11.5 * 0.75
        font.weight: Font.Bold
        font.letterSpacing: 0.8
        color: Palette.colors.text_muted
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
