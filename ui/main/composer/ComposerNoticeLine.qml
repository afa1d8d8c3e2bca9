// A notice about the draft under the body, framed in amber (a warning) or
// rose (an error); its text is the translated message of its record.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

BorderedLabel {
    id: root
    // The record shown: a Composer notice.
    property var notice: ({ kind: 0, text: "", detail: "", count: 0 })
    // An error line rather than a warning line.
    property bool error: false
    background: error ? Palette.colors.error_notice_background : Palette.colors.warning_notice_background
    border_color: error ? Palette.colors.error_notice_border : Palette.colors.warning_notice_border
    text_color: error ? Palette.colors.danger_text : Palette.colors.warning_notice_text
    text: SharedTexts.send_status_text(notice.kind, notice.text, notice.detail, notice.count, Language.language)
}
