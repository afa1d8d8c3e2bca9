// The paragraph text of the settings pages, wrapped to the width given.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property string text: ""
    property real font_size: 13.5
    property color color: Palette.colors.text_primary

    implicitHeight: text !== "" ? paragraph.implicitHeight : 0

    Text {
        id: paragraph
        width: root.width
        y: (root.height - height) / 2
        text: root.text
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font: Fonts.font("Nunito", root.font_size, 400)
        color: root.color
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
