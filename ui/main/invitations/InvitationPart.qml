// The invitation card of one reader entry: the entry's prepared texts and
// flags, the labels in the interface language, and the card's actions
// forwarded to the Reader global with the entry's index.
import QtQuick
import Kelvaran.Globals as K

InvitationCard {
    id: part
    property var entry
    readonly property int lang: K.Language.language

    event_cancelled: entry.invitation_cancelled
    kind_label: entry.invitation_kind_label
    title: entry.invitation_title
    cancelled_notice: K.InvitationTexts.cancelled_notice(lang)
    when_text: entry.invitation_time_text
    previous_when_text: entry.invitation_previous_time_text
    new_time_label: K.InvitationTexts.new_time_label(lang)
    previous_time_label: K.InvitationTexts.previous_time_label(lang)
    recurring_label: entry.invitation_recurring ? K.InvitationTexts.recurring_label(lang) : ""
    location: entry.invitation_location
    directions_label: entry.invitation_directions === true ? K.InvitationTexts.directions_label(lang) : ""
    // Any meeting link offers the call; a web link is named by its host
    // beside the button, and the reader opens only an https one.
    join_call_label: entry.invitation_video_link ? K.InvitationTexts.video_call_label(lang) : ""
    join_call_hint: entry.invitation_video_host ? entry.invitation_video_host : ""
    invitation_note: entry.invitation_organizer_text
    reply_summary: entry.invitation_reply_tallies ? entry.invitation_reply_tallies : []
    replies_expanded: entry.invitation_replies_expanded
    reply_lines: entry.invitation_reply_lines ? entry.invitation_reply_lines : []
    show_replies_label: K.InvitationTexts.show_replies_label(lang)
    hide_replies_label: K.InvitationTexts.hide_replies_label(lang)
    can_answer: entry.invitation_can_answer
    answer: entry.invitation_answer_kind
    changing_answer: entry.invitation_changing_answer
    answer_text: entry.invitation_own_answer_text
    change_answer_label: K.InvitationTexts.change_answer_label(lang)
    accept_label: K.InvitationTexts.accept_label(lang)
    maybe_label: K.InvitationTexts.maybe_label(lang)
    decline_label: K.InvitationTexts.decline_label(lang)
    busy: entry.invitation_busy
    status_text: entry.invitation_busy ? K.InvitationTexts.sending_answer_text(lang) : entry.invitation_status_text
    status_failed: entry.invitation_status_failed && !entry.invitation_busy
    is_organizer: entry.invitation_is_organizer === true
    cancel_prompt_open: entry.invitation_cancel_prompt_open === true
    action_busy: entry.invitation_action_busy === true
    organizer_note: entry.invitation_organizer_note ? entry.invitation_organizer_note : ""
    add_to_calendar_label: entry.invitation_can_add === true ? K.InvitationTexts.add_to_calendar_label(lang) : ""
    // A reader that never reported its width (another window) keeps the label.
    compact: K.Reader.reader_width > 0 && K.Reader.reader_width < 600

    // The entry's index, or -1 (which no handler acts on) once the card
    // has lost its entry while being torn down: index 0 would act on
    // another message of the conversation.
    function entry_index() { return entry ? entry.index : -1 }
    onToggle_replies: K.Reader.calendar_toggle_replies(entry_index())
    onJoin_call: K.Reader.calendar_join_call(entry_index())
    onOpen_directions: K.Reader.calendar_directions(entry_index())
    onChange_answer: K.Reader.calendar_change_answer(entry_index())
    onReply_chosen: function(value) { K.Reader.calendar_reply(entry_index(), value) }
    onEvent_action: function(action) { K.Reader.calendar_event_action(entry_index(), action) }
    onAdd_to_calendar: K.Reader.calendar_add(entry_index())
}
