// The draft's status sentence (sending, saved, not sent and why), small and
// right-aligned as the last row under the body.
import Kelvaran.Globals
import QtQuick

Text {
    id: root
    objectName: "composer_status_line"
    readonly property var status: Composer.editor_notice
    textFormat: Text.PlainText
    text: SharedTexts.send_status_text(status.kind, status.text, status.detail, status.count, Language.language)
    horizontalAlignment: Text.AlignRight
    wrapMode: Text.Wrap
    font.pointSize: 12 * 0.75
    color: Palette.colors.text_secondary
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
