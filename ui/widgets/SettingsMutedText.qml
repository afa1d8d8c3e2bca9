// A paragraph of explanation with 12 px above and below it.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property string text: ""
    property color color: Palette.colors.text_secondary

    implicitHeight: (text !== "" ? paragraph.implicitHeight : 0) + 24

    Text {
        id: paragraph
        x: 16
        y: 12
        width: Math.max(0, root.width - 32)
        text: root.text
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font: Fonts.font("Nunito", 13.5, 400)
        color: root.color
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
