// The invitation card of one reader entry: the entry's prepared texts and
// flags, the labels in the interface language, and the card's actions
// forwarded to the Reader global with the entry's index.
import QtQuick
import Kelvaran.Globals as K

InvitationCard {
    id: part
    property var entry
    readonly property int lang: K.Language.language

    cancelled: entry.invitation_cancelled
    kind_label: entry.invitation_kind_label
    event_title: entry.invitation_title
    cancelled_notice: K.InvitationTexts.cancelled_notice(lang)
    event_time_text: entry.invitation_time_text
    previous_time_text: entry.invitation_previous_time_text
    new_time_label: K.InvitationTexts.new_time_label(lang)
    previous_time_label: K.InvitationTexts.previous_time_label(lang)
    recurring_label: entry.invitation_recurring ? K.InvitationTexts.recurring_label(lang) : ""
    location_text: entry.invitation_location
    directions_label: entry.invitation_directions === true ? K.InvitationTexts.directions_label(lang) : ""
    video_call_label: entry.invitation_video_link !== "" ? K.InvitationTexts.video_call_label(lang) : ""
    // Where the call takes place: the host of its web address.
    video_call_detail: entry.invitation_video_link.replace(/^https:\/\/(?:[^\/?#@]*@)?([^\/?#:]*).*$/i, "$1")
    invitation_note: entry.invitation_organizer_text
    reply_tallies: entry.invitation_reply_tallies ? entry.invitation_reply_tallies : []
    replies_expanded: entry.invitation_replies_expanded
    reply_lines: entry.invitation_reply_lines ? entry.invitation_reply_lines : []
    show_replies_label: K.InvitationTexts.show_replies_label(lang)
    hide_replies_label: K.InvitationTexts.hide_replies_label(lang)
    own_answer_enabled: entry.invitation_can_answer
    answer_kind: entry.invitation_answer_kind
    changing_answer: entry.invitation_changing_answer
    own_answer_text: entry.invitation_own_answer_text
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
    narrow_reader: K.Reader.reader_width > 0 && K.Reader.reader_width < 600

    onToggle_replies: K.Reader.toggle_invitation_replies(entry.index)
    onJoin_video_call: K.Reader.open_video_call(entry.index)
    onOpen_directions: K.Reader.open_invitation_directions(entry.index)
    onChange_answer: K.Reader.change_invitation_answer(entry.index)
    onAnswer_invitation: function(value) { K.Reader.answer_invitation_request(entry.index, value) }
    onResponse_action: function(action) { K.Reader.invitation_response_action(entry.index, action) }
    onAdd_to_calendar: K.Reader.add_invitation_to_calendar(entry.index)
}
