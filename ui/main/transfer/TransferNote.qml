// A tinted note about a transfer: rose for a failure (the default), amber
// with `tone` set. Its height follows the wrapped text; without a text it
// is the bare 24-px box (an empty text still measures one line).
import QtQuick
import Kelvaran.Globals as K

Rectangle {
    id: root
    property string message: ""
    property bool tone: false

    implicitHeight: (message === "" ? 0 : body.implicitHeight) + 24
    radius: 12
    color: tone ? K.Palette.colors.badge_background_1 : K.Palette.colors.transfer_note_fill
    Text {
        id: body
        x: 12
        y: 12
        width: Math.max(0, root.width - 24)
        text: root.message
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font: K.Fonts.font("Nunito", 13, 400)
        color: root.tone ? K.Palette.colors.badge_text_1 : K.Palette.colors.danger_text
        Accessible.role: Accessible.StaticText
        Accessible.name: body.text
    }
}
