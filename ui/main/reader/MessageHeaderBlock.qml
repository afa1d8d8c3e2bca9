// The full header of the opened message: its subject, then its
// MessageHeader (the header line with sender, badges, date, details toggle
// and actions, the details box while open and the expired-offer notice of
// an offer whose date passed).
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

Column {
    id: root
    property var entry
    readonly property int lang: K.Language.language
    spacing: 10

    // The subject without its "Re:" or "Fwd:", an arrow in front saying
    // which of the two it was.
    Row {
        width: parent.width
        spacing: 8
        Loader {
            active: K.Reader.open_message_reply_kind !== 0
            visible: active
            y: 5
            sourceComponent: Icon {
                objectName: "reader_subject_kind"
                size: 22
                name: K.Reader.open_message_reply_kind === 1 ? "subject_reply" : "subject_forward"
                tint: K.Palette.colors.text_muted
                Accessible.role: Accessible.StaticText
                Accessible.name: K.Reader.open_message_reply_kind === 1 ? K.SharedTexts.subject_reply_tag_label(root.lang)
                                                                        : K.SharedTexts.subject_forward_tag_label(root.lang)
            }
        }
        Text {
            objectName: "reader_subject"
            width: parent.width - (K.Reader.open_message_reply_kind !== 0 ? 22 + parent.spacing : 0)
            text: K.Reader.open_subject !== "" ? K.Reader.open_subject : K.SharedTexts.list_no_subject_text(root.lang)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: K.Fonts.reading_family
            font.pixelSize: 24
            font.weight: Font.DemiBold
            color: K.Palette.colors.text_primary
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
    }
    // What went wrong with the opened message (its load failed), under its
    // subject; the line wraps and keeps its orange in both themes.
    Loader {
        width: parent.width
        active: !!root.entry && root.entry.primary && K.Reader.open_message_notice.kind !== 0
        visible: active
        sourceComponent: Text {
            objectName: "reader_notice_line"
            readonly property var notice: K.Reader.open_message_notice
            text: K.SharedTexts.status_message_text(notice.kind, notice.text, notice.detail, 0, "", root.lang)
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: 14
            color: K.Palette.colors.reader_notice_text
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    // The header line, the details while open, and the expired-offer notice.
    MessageHeader {
        width: parent.width
        message: root.entry
    }
}
