// A small icon followed by a wrapped text, reporting a state on its own line.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property string text: ""
    property string icon: ""
    property real icon_size: 14
    property color icon_color: Palette.colors.text_secondary
    property color color: Palette.colors.text_secondary
    property real font_size: 12.5
    property int font_weight: 400
    property real trailing_space: 0

    implicitHeight: line.height
    height: implicitHeight
    Icon {
        y: 2
        source: root.icon
        size: root.icon_size
        tint: root.icon_color
        Accessible.ignored: true
    }
    HintText {
        id: line
        x: 22
        width: Math.max(0, root.width - 22 - root.trailing_space)
        text: root.text
        color: root.color
        font_size: root.font_size
        font_weight: root.font_weight
    }
}
