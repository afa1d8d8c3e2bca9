// A small tinted note of the received-file view: rose for a failure,
// green for a success, one wrapped text 12 px inside a rounded box.
import Kelvaran.Globals
import QtQuick

Rectangle {
    id: root
    property string message: ""
    property bool success: false

    implicitHeight: note_text.implicitHeight + 24
    height: implicitHeight
    radius: 12
    color: success ? Palette.colors.badge_background_0 : Palette.colors.danger_fill

    Text {
        id: note_text
        x: 12
        y: 12
        width: Math.max(0, root.width - 24)
        text: root.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 13
        color: root.success ? Palette.colors.badge_text_0 : Palette.colors.danger_text
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
