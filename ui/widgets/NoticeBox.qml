// Coloured message box: amber with a border for a warning, rose for an error.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property string text: ""
    property bool warning: false
    implicitHeight: message.implicitHeight + 20
    height: implicitHeight
    Rectangle {
        anchors.fill: parent
        radius: 8
        color: root.warning ? Palette.colors.badge_background_1 : Palette.colors.badge_background_2
        border.width: root.warning ? 1 : 0
        border.color: Palette.colors.warning_border
        Text {
            id: message
            textFormat: Text.PlainText
            x: 12
            y: 10
            width: root.width - 24
            text: root.text
            // Between words, and inside a word too long for a line (a
            // certificate's fingerprint) rather than past the box's edge.
            wrapMode: Text.Wrap
            font.pointSize: 13 * 0.75
            color: root.warning ? Palette.colors.badge_text_1 : Palette.colors.badge_accent_2
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
