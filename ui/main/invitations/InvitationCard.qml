// A calendar message inside a message of the reader: an invitation, an
// update, a cancellation, an attendee's reply, a proposed new time or an
// event the user sent. A header with the icon box, the caption, the title
// and the detail rows; a divider; the answer bar. Every text and flag is
// an input; every action a signal that the container forwards.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

Rectangle {
    id: root
    property bool event_cancelled: false
    property string kind_label: ""
    property string title: ""
    property string cancelled_notice: ""
    property string when_text: ""
    property string previous_when_text: ""
    property string new_time_label: ""
    property string previous_time_label: ""
    // A further line on the time, shown under it while not empty.
    property string detail_text: ""
    property string recurring_label: ""
    property string location: ""
    property string directions_label: ""
    property string join_call_label: ""
    property string join_call_hint: ""
    property string invitation_note: ""
    property var reply_summary: []
    property bool replies_expanded: false
    property var reply_lines: []
    property string show_replies_label: ""
    property string hide_replies_label: ""
    property bool can_answer: true
    property int answer: -1
    property bool changing_answer: false
    property string answer_text: ""
    property string change_answer_label: ""
    property string accept_label: ""
    property string maybe_label: ""
    property string decline_label: ""
    property bool busy: false
    property string status_text: ""
    property bool status_failed: false
    // The organiser's row, its cancel question or the note in their place,
    // and the button that saves the event to a calendar.
    property bool is_organizer: false
    property bool cancel_prompt_open: false
    property bool action_busy: false
    property string organizer_note: ""
    property string add_to_calendar_label: ""
    property bool compact: false

    signal toggle_replies()
    signal join_call()
    signal open_directions()
    signal change_answer()
    signal reply_chosen(int answer)
    signal event_action(int action)
    signal add_to_calendar()

    readonly property int tally_count: reply_summary ? reply_summary.length : 0
    readonly property bool shows_own_answer: can_answer && answer >= 0 && !changing_answer
    readonly property bool shows_buttons: can_answer && (answer < 0 || changing_answer)
    readonly property bool organiser_actions: is_organizer && !event_cancelled
    readonly property bool shows_organiser_row: organiser_actions && organizer_note === "" && !cancel_prompt_open
    readonly property bool shows_cancel_prompt: organiser_actions && organizer_note === "" && cancel_prompt_open
    readonly property bool shows_organiser_note: organiser_actions && organizer_note !== ""
    readonly property bool shows_add: !event_cancelled && add_to_calendar_label !== ""

    implicitHeight: header.height + 1 + bar.height
    radius: 12
    color: K.Palette.colors.surface
    border.width: 1
    border.color: event_cancelled ? K.Palette.colors.invitation_border_cancelled : K.Palette.colors.border_subtle

    Accessible.role: Accessible.Grouping
    Accessible.name: K.SharedTexts.colon_join_text(kind_label, title, K.Language.language)

    // The rows of the header column and the note of the action band, each
    // made by its slot while its condition holds.

    // The Directions link: the glyph and the word, 4 px apart, aligned to
    // the link's top; the whole link is its touch area, so the word itself
    // opens the map.
    component DirectionsLink: Item {
        objectName: "invitation_directions"
        width: directions_row.implicitWidth
        implicitHeight: directions_row.implicitHeight
        Row {
            id: directions_row
            spacing: 4
            Icon {
                objectName: "invitation_directions_icon"
                y: 3
                source: "navigation"
                size: 13
                tint: K.Palette.colors.link
                Accessible.ignored: true
            }
            Text {
                objectName: "invitation_directions_label"
                text: root.directions_label
                textFormat: Text.PlainText
                verticalAlignment: Text.AlignTop
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: K.Palette.colors.link
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        MouseArea {
            objectName: "invitation_directions_touch"
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: root.open_directions()
            Accessible.role: Accessible.Button
            Accessible.name: root.directions_label
            Accessible.onPressAction: root.open_directions()
        }
    }
    component InvitationCancelledLine: Text {
        objectName: "invitation_cancelled_notice"
        text: root.cancelled_notice
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font.pixelSize: 13
        color: K.Palette.colors.invitation_caption_cancelled
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    component InvitationWhenLine: Text {
        objectName: "invitation_time"
        text: root.when_text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pointSize: 13.5 * 0.75
        color: K.Palette.colors.text_primary
        opacity: root.event_cancelled ? 0.7 : 1
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    component InvitationNewTimeRow: Item {
        id: new_time_row
        objectName: "invitation_changed_time"
        // The inner row's own size: both texts, 6 px between them, 8 px at
        // either side and 4 px above and below. The amber box is that and
        // 16 px more each way; the texts keep the row's padding from its
        // left edge and are centred in its height.
        readonly property real inner_width: new_time_label.implicitWidth + 6 + new_time.implicitWidth + 16
        readonly property real inner_height: Math.max(new_time_label.implicitHeight, new_time.implicitHeight) + 8
        height: inner_height + 12
        Rectangle {
            id: pill
            objectName: "invitation_new_time_box"
            y: 4
            width: new_time_row.inner_width + 16
            height: new_time_row.inner_height + 8
            radius: 6
            color: K.Palette.colors.invitation_highlight_fill
            Row {
                id: pill_row
                x: 8
                y: 4
                spacing: 6
                Text {
                    id: new_time_label
                    objectName: "invitation_new_time_label"
                    height: new_time_row.inner_height
                    verticalAlignment: Text.AlignVCenter
                    text: root.new_time_label.toLocaleUpperCase()
                    textFormat: Text.PlainText
                    font.pointSize: 11.5 * 0.75
                    font.weight: Font.DemiBold
                    font.letterSpacing: 0.3
                    color: K.Palette.colors.invitation_highlight_caption
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    id: new_time
                    objectName: "invitation_new_time"
                    height: new_time_row.inner_height
                    verticalAlignment: Text.AlignVCenter
                    text: root.when_text
                    textFormat: Text.PlainText
                    font.pointSize: 13.5 * 0.75
                    font.weight: Font.DemiBold
                    color: K.Palette.colors.text_primary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
    }
    component InvitationPreviousTimeLine: Row {
        objectName: "invitation_previous_time"
        spacing: 4
        Text {
            text: root.previous_time_label
            textFormat: Text.PlainText
            font.pointSize: 12.5 * 0.75
            color: K.Palette.colors.text_muted
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "invitation_former_time"
            text: root.previous_when_text
            textFormat: Text.PlainText
            font.pointSize: 12.5 * 0.75
            color: K.Palette.colors.text_muted
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    component InvitationDetailLine: Text {
        objectName: "invitation_time_note"
        text: root.detail_text
        textFormat: Text.PlainText
        wrapMode: Text.NoWrap
        maximumLineCount: 1
        elide: Text.ElideNone
        clip: true
        font.pixelSize: 12
        color: K.Palette.colors.text_muted
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    component InvitationRecurringLine: Row {
        objectName: "invitation_recurrence"
        spacing: 4
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            source: "repeat"
            size: 12
            tint: K.Palette.colors.text_muted
            Accessible.ignored: true
        }
        Text {
            text: root.recurring_label
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: K.Palette.colors.text_muted
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    component InvitationLocationRow: Item {
        objectName: "invitation_location"
        height: place.implicitHeight + 4
        Icon {
            y: 4
            source: "map_pin"
            size: 14
            tint: K.Palette.colors.text_secondary
            Accessible.ignored: true
        }
        Text {
            id: place
            objectName: "invitation_place"
            x: 20
            y: 4
            // The place takes what the icon and the link leave and wraps
            // in it; without the link it takes the rest of the row.
            width: Math.max(0, parent.width - 20 - (directions.item ? directions.item.width + 6 : 0))
            text: root.location
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: 13
            color: K.Palette.colors.text_secondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        // A web map's search for the place, at its own width at the row's
        // end, 6 px after the place; as high as the row below its top
        // padding.
        Loader {
            id: directions
            active: root.directions_label !== ""
            x: place.x + place.width + 6
            y: 4
            height: parent.height - 4
            sourceComponent: DirectionsLink {}
        }
    }
    component InvitationJoinCallRow: Item {
        id: video_row
        height: 8 + 32
        Rectangle {
            id: video_button
            objectName: "invitation_video_button"
            y: 8
            width: video_content.implicitWidth + 28
            height: 32
            radius: 12
            color: video_touch.containsMouse ? K.Palette.colors.accent_hover : K.Palette.colors.accent_fixed
            Accessible.ignored: true
            Row {
                id: video_content
                x: 14
                spacing: 6
                Icon {
                    y: 9
                    source: "video"
                    size: 14
                    tint: K.Palette.colors.on_accent
                    Accessible.ignored: true
                }
                Text {
                    height: 32
                    verticalAlignment: Text.AlignVCenter
                    text: root.join_call_label
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: K.Palette.colors.on_accent
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            MouseArea {
                id: video_touch
                objectName: "invitation_video_call"
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: root.join_call()
                Accessible.role: Accessible.Button
                Accessible.name: root.join_call_label
                Accessible.onPressAction: root.join_call()
            }
        }
        Text {
            objectName: "invitation_video_detail"
            x: video_button.width + 8
            y: 8
            width: Math.max(0, video_row.width - x)
            height: video_row.height - 8
            verticalAlignment: Text.AlignVCenter
            text: root.join_call_hint
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 12
            color: K.Palette.colors.text_muted
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Accessible.ignored: text === ""
        }
    }
    component InvitationNoteLine: Text {
        objectName: "invitation_note"
        text: root.invitation_note
        textFormat: Text.PlainText
        maximumLineCount: 1
        elide: Text.ElideRight
        font.pointSize: 12.5 * 0.75
        color: K.Palette.colors.text_muted
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    component RepliesToggle: Item {
        objectName: "invitation_replies_toggle"
        // The tallest chip (or the chevron) below 6 px of room.
        height: tallies.height + 6
        Row {
            id: tallies
            y: 6
            spacing: 12
            Repeater {
                model: root.reply_summary
                ReplySummaryChip {
                    required property var modelData
                    status: modelData.status
                    text: modelData.text
                }
            }
            Item {
                objectName: "invitation_replies_chevron"
                width: 14
                height: 14
                rotation: root.replies_expanded ? 180 : 0
                Icon {
                    anchors.centerIn: parent
                    source: "chevron_down"
                    size: 14
                    tint: K.Palette.colors.text_secondary
                    Accessible.ignored: true
                }
            }
        }
        MouseArea {
            objectName: "invitation_replies_touch"
            // The chips and the chevron only show; the area after the
            // chevron, past the row's 12-px gap, is what reacts.
            x: tallies.x + tallies.width + tallies.spacing
            y: 6
            width: Math.max(0, parent.width - x)
            height: parent.height - 6
            cursorShape: Qt.PointingHandCursor
            onClicked: root.toggle_replies()
            Accessible.role: Accessible.Button
            Accessible.name: root.replies_expanded ? root.hide_replies_label : root.show_replies_label
            Accessible.onPressAction: root.toggle_replies()
        }
    }
    component ReplyList: Column {
        objectName: "invitation_reply_lines"
        topPadding: 6
        spacing: 2
        Repeater {
            model: root.reply_lines
            Text {
                required property var modelData
                width: parent.width
                text: modelData
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pointSize: 12.5 * 0.75
                color: K.Palette.colors.text_secondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
    // One line however long, neither wrapped nor cut: the action band's
    // 52-px slot less 20.
    component InvitationOrganizerNote: Text {
        objectName: "invitation_organiser_note"
        height: 32
        wrapMode: Text.NoWrap
        verticalAlignment: Text.AlignVCenter
        text: root.organizer_note
        textFormat: Text.PlainText
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: K.Palette.colors.text_secondary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Item {
        id: header
        width: root.width
        height: Math.max(40, details.implicitHeight) + 32

        Rectangle {
            x: 16
            y: 16
            width: 40
            height: 40
            radius: 8
            color: root.event_cancelled ? K.Palette.colors.invitation_icon_box_cancelled : K.Palette.colors.invitation_icon_box
            Accessible.ignored: true
            Icon {
                x: 10
                y: 10
                source: root.event_cancelled ? "calendar_x" : "calendar_days"
                size: 20
                tint: root.event_cancelled ? K.Palette.colors.invitation_icon_cancelled : K.Palette.colors.link
                Accessible.ignored: true
            }
        }

        Column {
            id: details
            x: 16 + 40 + 12
            y: 16
            width: Math.max(0, root.width - x - 16)
            spacing: 2

            Text {
                objectName: "invitation_caption"
                width: parent.width
                text: root.kind_label.toLocaleUpperCase()
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pointSize: 11.5 * 0.75
                font.weight: Font.DemiBold
                font.letterSpacing: 0.3
                color: root.event_cancelled ? K.Palette.colors.invitation_caption_cancelled : K.Palette.colors.text_muted
                Accessible.role: Accessible.StaticText
                Accessible.name: root.kind_label
            }
            Text {
                objectName: "invitation_title"
                width: parent.width
                text: root.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: K.Palette.colors.text_primary
                opacity: root.event_cancelled ? 0.7 : 1
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            // Slot 0: the cancellation.
            Loader {
                active: root.event_cancelled
                width: parent.width
                sourceComponent: InvitationCancelledLine {}
            }
            // Slot 1: when, dimmed for a cancelled event.
            Loader {
                active: root.when_text !== "" && root.previous_when_text === ""
                width: parent.width
                sourceComponent: InvitationWhenLine {}
            }
            // Slots 2 and 3: a moved event, its new time highlighted and the former one.
            Loader {
                active: root.previous_when_text !== ""
                width: parent.width
                sourceComponent: InvitationNewTimeRow {}
            }
            Loader {
                active: root.previous_when_text !== ""
                width: parent.width
                sourceComponent: InvitationPreviousTimeLine {}
            }
            // Slot 4: the note on the time, one line cut at the column's
            // edge.
            Loader {
                active: root.detail_text !== ""
                width: parent.width
                sourceComponent: InvitationDetailLine {}
            }
            // Slot 5: the recurrence.
            Loader {
                active: root.recurring_label !== ""
                width: parent.width
                sourceComponent: InvitationRecurringLine {}
            }
            // Slot 6: where.
            Loader {
                active: root.location !== ""
                width: parent.width
                sourceComponent: InvitationLocationRow {}
            }
            // Slot 7: the video call, never for a cancelled event: a filled
            // button, then what the link is (its host), on one line.
            Loader {
                active: root.join_call_label !== "" && !root.event_cancelled
                width: parent.width
                sourceComponent: InvitationJoinCallRow {}
            }
            // Slot 8: who organises it.
            Loader {
                active: root.invitation_note !== ""
                width: parent.width
                sourceComponent: InvitationNoteLine {}
            }
            // Slot 9: the answers so far, a toggle for their list, shown
            // whenever there is a summary (the list may be empty).
            Loader {
                active: root.tally_count > 0
                width: parent.width
                sourceComponent: RepliesToggle {}
            }
            // Slot 10: one line per answer.
            Loader {
                active: root.replies_expanded
                width: parent.width
                sourceComponent: ReplyList {}
            }
        }
    }

    Rectangle {
        y: header.height
        width: root.width
        height: 1
        color: K.Palette.colors.border_subtle
        Accessible.ignored: true
    }

    Item {
        id: bar
        y: header.height + 1
        width: root.width
        height: answer_row.height + status_line.height + 20

        Item {
            id: answer_row
            x: 16
            y: 10
            width: Math.max(0, root.width - 32)
            // The left part: the own answer, the answer buttons, or the
            // organiser's row, question or note; the add button at the end.
            readonly property real left_width: Math.max(0, width - (add_loader.item ? add_loader.item.width + 12 : 0))
            // The tallest part shown.
            readonly property real left_height: Math.max(own_loader.item ? own_loader.item.implicitHeight : 0,
                  buttons_loader.item ? buttons_loader.item.implicitHeight : 0,
                  organiser_loader.item || prompt_loader.item || note_loader.item ? 32 : 0)
            height: Math.max(left_height, add_loader.item ? 32 : 0)
            // Side by side in this order, 6 px apart; only those shown take room.
            Row {
                objectName: "invitation_answer_parts"
                spacing: 6
                Loader {
                    id: own_loader
                    // Only the parts shown take room in the row.
                    visible: active
                    width: answer_row.left_width
                    active: root.shows_own_answer
                    sourceComponent: InvitationAnswerRow {
                        answer: root.answer
                        own_answer_text: root.answer_text
                        change_answer_label: root.change_answer_label
                        onChange_answer: root.change_answer()
                    }
                }
                Loader {
                    id: buttons_loader
                    visible: active
                    active: root.shows_buttons
                    sourceComponent: InvitationReplyRow {
                        objectName: "invitation_answer_buttons"
                        busy: root.busy
                        answer: root.answer
                        accept_label: root.accept_label
                        maybe_label: root.maybe_label
                        decline_label: root.decline_label
                        onReply_chosen: function(value) { root.reply_chosen(value) }
                    }
                }
                // Slot 14: the organiser's actions.
                Loader {
                    id: organiser_loader
                    visible: active
                    active: root.shows_organiser_row
                    sourceComponent: InvitationOrganizerRow {
                        objectName: "invitation_organiser_row"
                        onEvent_action: function(action) { root.event_action(action) }
                    }
                }
                // Slot 15: cancel it, really?
                Loader {
                    id: prompt_loader
                    visible: active
                    active: root.shows_cancel_prompt
                    width: answer_row.left_width
                    sourceComponent: EventCancelPrompt {
                        objectName: "invitation_cancel_prompt"
                        width: answer_row.left_width
                        action_busy: root.action_busy
                        onEvent_action: function(action) { root.event_action(action) }
                    }
                }
                Loader {
                    id: note_loader
                    visible: active
                    active: root.shows_organiser_note
                    sourceComponent: InvitationOrganizerNote {}
                }
            }
            // Slot 16: the event into the user's calendar, at the row's end.
            Loader {
                id: add_loader
                active: root.shows_add
                x: answer_row.width - (item ? item.width : 0)
                sourceComponent: EventActionButton {
                    add_to_calendar_label: root.add_to_calendar_label
                    compact: root.compact
                    onClicked: root.add_to_calendar()
                }
            }
        }
        // What became of the last answer: sent, or why not.
        Text {
            id: status_line
            objectName: "invitation_status"
            visible: text !== ""
            x: 16
            y: 10 + answer_row.height
            height: visible ? 32 : 0
            width: Math.max(0, root.width - x - 16)
            verticalAlignment: Text.AlignVCenter
            text: root.status_text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 12
            color: root.status_failed ? K.Palette.colors.receipt_failed_text : K.Palette.colors.text_muted
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Accessible.ignored: !visible
        }
    }
}
