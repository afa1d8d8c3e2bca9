// The foot of the reader pane, under the open message: the drafts of the
// conversation saved on other devices, the prompt that offers a reply (or,
// when one was kept, the card that resumes it), or the reply being written
// in place.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    objectName: "reply_area"
    property bool area_visible: false
    // While the composer window is open the reply is written there: nothing
    // here offers another one, nor shows the reply in place. A message of
    // the drafts folder is taken up again from the bar, never answered.
    readonly property bool shown: area_visible && !Composer.composer_window_visible
                                  && !Composer.has_draft_to_resume
    readonly property bool writing: shown && Composer.inline_reply_mode

    readonly property int remote_count: Reader.reader_parts ? Reader.reader_parts.count : 0
    readonly property real remote_height: root.writing ? 0 : remote_count * 52
    // A shown area keeps 4 px free above what it holds, so that its first
    // row does not sit right on the gap under the last message; a hidden
    // one takes no height at all.
    readonly property int top_padding: 4
    // Under the other devices' drafts: the 44-px prompt, or the card of the
    // message's own draft in a 52-px slot (8 px free under it, as under
    // each of those drafts).
    implicitHeight: !shown ? 0 : top_padding + (writing ? (slot.item ? slot.item.implicitHeight : 0)
                                                        : remote_height + (Reader.has_reply_draft ? 52 : 44))
    height: implicitHeight

    Column {
        objectName: "remote_draft_list"
        visible: root.shown && !Composer.inline_reply_mode
        y: root.top_padding
        width: root.width
        Repeater {
            model: root.shown && !Composer.inline_reply_mode ? Reader.reader_parts : null
            delegate: Item {
                id: remote_row
                required property int index
                required property string excerpt
                width: root.width
                height: 52
                DraftResumeCard {
                    objectName: "remote_draft_row"
                    width: remote_row.width
                    available_width: remote_row.width
                    draft_label: remote_row.excerpt
                    onResume: Reader.resume_remote_draft(remote_row.index)
                }
            }
        }
    }
    Loader {
        y: root.top_padding + root.remote_height
        active: root.shown && !Composer.inline_reply_mode && !Reader.has_reply_draft
        width: root.width
        sourceComponent: ReplyPrompt {}
    }
    Loader {
        y: root.top_padding + root.remote_height
        active: root.shown && !Composer.inline_reply_mode && Reader.has_reply_draft
        width: root.width
        // The 52-px slot; the card takes its top 44 px.
        height: active ? 52 : 0
        sourceComponent: DraftResumeCard {
            objectName: "reply_draft_card"
            available_width: root.width
            badge_text: ReplyTexts.draft_card_title(Language.language)
            draft_label: Reader.reply_draft_excerpt
            can_discard: true
            onResume: Composer.inline_reply_requested()
            onDiscard: Reader.discard_reply_draft_clicked()
        }
    }
    Loader {
        id: slot
        objectName: "inline_reply_slot"
        active: root.writing
        y: root.top_padding
        width: root.width
        height: item ? item.implicitHeight : 0
        sourceComponent: InlineReplyBox {}
    }
}
