// The full header of the opened message: its subject, then the header
// line (sender, badges, date, details toggle, actions), the details panel
// while open and the expired-offer row of an offer whose date passed.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

Column {
    id: root
    property var message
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
                name: K.Reader.open_message_reply_kind === 1 ? "reply" : "forward"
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
        active: !!root.message && root.message.primary && K.Reader.open_message_notice.kind !== 0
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
    // The header line, the details while open, and the expired-offer row.
    Column {
        width: parent.width
        spacing: 8
        MessageHeaderLine {
            id: line
            width: parent.width
            height: 38
            message: root.message
            onMenu_requested: (x, y) => {
                // The pane hosts the menu above every card.
                let pane = root.parent
                while (pane && pane.objectName !== "reader_view")
                    pane = pane.parent
                if (pane) {
                    const at = line.mapToItem(pane, x, y)
                    pane.open_menu(root.message, at.x, at.y)
                }
            }
        }
        Loader {
            active: !!root.message && root.message.details_shown
            visible: active
            width: parent.width
            // The values are sized from the reader's content column, not
            // from this block, which a conversation's card narrows.
            sourceComponent: HeaderDetailsPanel {
                rows: root.message.detail_rows ? root.message.detail_rows : []
                row_width: root.message.hide_actions ? K.Reader.reader_content_width : K.Reader.reader_content_width - 32
            }
        }
        Loader {
            active: !!root.message && root.message.expiry_text !== ""
            visible: active
            width: parent.width
            height: active ? 24 : 0
            sourceComponent: ExpiredOfferRow {
                text: root.message.expiry_text
                show_archive: root.message.offer_archive
                show_trash: root.message.offer_trash
            }
        }
    }
}
