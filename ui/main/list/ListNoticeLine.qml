// A failure of the list (refresh, further pages, search, folders) as a
// tinted strip above the rows; the text wraps.
import Kelvaran.Globals
import QtQuick

Rectangle {
    id: root
    property var notice: null
    readonly property string notice_text: notice
        ? StatusTexts.status_message_text(notice.kind, notice.text, notice.detail, 0, "", Language.language) : ""
    implicitHeight: label.implicitHeight + 20
    color: Palette.colors.notice_tint

    Text {
        id: label
        objectName: "list_notice_text"
        textFormat: Text.PlainText
        x: 16
        y: 10
        width: Math.max(0, root.width - 32)
        wrapMode: Text.WordWrap
        text: root.notice_text
        font.pointSize: 12.5 * 0.75
        color: Palette.colors.text_primary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
