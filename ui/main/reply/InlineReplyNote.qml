// The note over the inline reply's editor, about the draft it holds:
// muted, wrapped at the width the box gives it.
import Kelvaran.Globals
import QtQuick

Text {
    objectName: "inline_reply_note"
    textFormat: Text.PlainText
    text: Composer.inline_reply_note
    wrapMode: Text.Wrap
    font.pointSize: 12.5 * 0.75
    color: Palette.colors.text_secondary
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
