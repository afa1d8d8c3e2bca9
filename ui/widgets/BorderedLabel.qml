// Framed word-wrapped 12-px text; its user gives the three colours.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property string text: ""
    property color background: "transparent"
    property color border_color: Palette.colors.border_strong
    property color text_color: Palette.colors.text_primary

    implicitHeight: body.implicitHeight + 24
    height: implicitHeight

    Rectangle {
        width: root.width
        height: root.height
        radius: 4
        border.width: 1
        border.color: root.border_color
        color: root.background
        Text {
            id: body
            textFormat: Text.PlainText
            x: 12
            y: 12
            width: root.width - 24
            text: root.text
            wrapMode: Text.WordWrap
            font.pointSize: 12 * 0.75
            color: root.text_color
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
