// The foot of the reader pane, under the open message: the prompt that
// offers a reply (or, when one was kept, the card that resumes it), or the
// reply being written in place.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    objectName: "reply_area"
    property bool area_visible: false
    readonly property bool writing: area_visible && Composer.inline_reply_mode

    implicitHeight: !area_visible ? 0 : writing ? (slot.item ? slot.item.implicitHeight : 0) : 44
    height: implicitHeight

    Loader {
        active: root.area_visible && !Composer.inline_reply_mode && !Reader.has_reply_draft
        width: root.width
        sourceComponent: ReplyPrompt {}
    }
    Loader {
        active: root.area_visible && !Composer.inline_reply_mode && Reader.has_reply_draft
        width: root.width
        sourceComponent: DraftResumeCard {
            objectName: "reply_draft_card"
            available_width: root.width
            badge_text: ReplyTexts.draft_card_title(Language.language)
            draft_label: Reader.reply_draft_excerpt
            can_discard: true
            onResume: Composer.inline_reply_requested()
            onDiscard: Reader.discard_reply_draft()
        }
    }
    Loader {
        id: slot
        objectName: "inline_reply_slot"
        active: root.writing
        width: root.width
        height: item ? item.implicitHeight : 0
        sourceComponent: InlineReplyBox {}
    }
}
