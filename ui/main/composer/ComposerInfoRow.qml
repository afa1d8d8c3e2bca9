// One line of information about the draft under the recipients: a circled
// "i" and the application's text, cut with an ellipsis, over a separator.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    objectName: "composer_info_row"
    height: 30

    Rectangle {
        y: 29
        width: parent.width
        height: 1
        color: Palette.colors.border_subtle
    }
    Icon {
        objectName: "composer_info_icon"
        y: 8.5
        size: 13
        source: "info"
        tint: Palette.colors.info_icon
        Accessible.ignored: true
    }
    Text {
        objectName: "composer_info_text"
        textFormat: Text.PlainText
        x: 19
        width: Math.max(0, parent.width - 19)
        height: 30
        text: Composer.info_line_text
        elide: Text.ElideRight
        maximumLineCount: 1
        verticalAlignment: Text.AlignVCenter
        font.pointSize: 12 * 0.75
        color: Palette.colors.text_secondary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
