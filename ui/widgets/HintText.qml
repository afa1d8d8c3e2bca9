// Explanatory paragraph; its height follows the text wrapped at its width.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property string text: ""
    property color color: Palette.colors.text_primary
    property real font_size: 13.5
    property int font_weight: 400
    property string font_family: ""
    implicitHeight: body.implicitHeight
    height: implicitHeight
    Text {
        id: body
        textFormat: Text.PlainText
        width: root.width
        text: root.text
        wrapMode: Text.WordWrap
        color: root.color
        font.pointSize: (root.font_size) * 0.75
        font.weight: root.font_weight
        font.family: root.font_family !== "" ? root.font_family : Qt.application.font.family
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
