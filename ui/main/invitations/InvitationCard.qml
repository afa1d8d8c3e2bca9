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
    property bool cancelled: false
    property string kind_label: ""
    property string event_title: ""
    property string cancelled_notice: ""
    property string event_time_text: ""
    property string previous_time_text: ""
    property string new_time_label: ""
    property string previous_time_label: ""
    // A further line on the time, shown under it while not empty.
    property string time_note: ""
    property string recurring_label: ""
    property string location_text: ""
    property string directions_label: ""
    property string video_call_label: ""
    property string video_call_detail: ""
    property string invitation_note: ""
    property var reply_tallies: []
    property bool replies_expanded: false
    property var reply_lines: []
    property string show_replies_label: ""
    property string hide_replies_label: ""
    property bool own_answer_enabled: true
    property int answer_kind: -1
    property bool changing_answer: false
    property string own_answer_text: ""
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
    // The reader is narrower than 600 px: the add button keeps its icon only.
    property bool narrow_reader: false

    signal toggle_replies()
    signal join_video_call()
    signal open_directions()
    signal change_answer()
    signal answer_invitation(int answer)
    // The organiser's rows: 0 edit, 1 cancel the event, 2 the cancellation
    // confirmed, 3 keep the event.
    signal response_action(int action)
    signal add_to_calendar()

    readonly property int tally_count: reply_tallies ? reply_tallies.length : 0
    readonly property bool shows_own_answer: own_answer_enabled && answer_kind >= 0 && !changing_answer
    readonly property bool shows_buttons: own_answer_enabled && (answer_kind < 0 || changing_answer)
    readonly property bool organiser_actions: is_organizer && !cancelled
    readonly property bool shows_organiser_row: organiser_actions && organizer_note === "" && !cancel_prompt_open
    readonly property bool shows_cancel_prompt: organiser_actions && organizer_note === "" && cancel_prompt_open
    readonly property bool shows_organiser_note: organiser_actions && organizer_note !== ""
    readonly property bool shows_add: !cancelled && add_to_calendar_label !== ""

    implicitHeight: header.height + 1 + bar.height
    radius: 12
    color: K.Palette.colors.surface
    border.width: 1
    border.color: cancelled ? K.Palette.colors.invitation_border_cancelled : K.Palette.colors.border_subtle

    Accessible.role: Accessible.Grouping
    Accessible.name: kind_label + " : " + event_title

    // The rows of the details column. Each is created by its slot while its
    // condition holds and shows what the card hands it.
    component CancelledNoticeRow: Text {
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 13
        color: K.Palette.colors.invitation_caption_cancelled
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    // Dimmed for a cancelled event, like the title.
    component EventTimeRow: Text {
        property bool cancelled: false
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pointSize: 13.5 * 0.75
        color: K.Palette.colors.text_primary
        opacity: cancelled ? 0.7 : 1
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    // A moved event's new time, highlighted behind its upper-cased caption.
    component ChangedTimeRow: Item {
        id: changed
        property string caption: ""
        property string time: ""
        height: pill.height + 4
        Rectangle {
            id: pill
            objectName: "invitation_new_time_box"
            y: 4
            width: pill_row.implicitWidth + 16
            height: pill_row.implicitHeight + 8
            radius: 6
            color: K.Palette.colors.invitation_highlight_fill
            Row {
                id: pill_row
                x: 8
                y: 4
                spacing: 6
                Text {
                    objectName: "invitation_new_time_label"
                    anchors.verticalCenter: parent.verticalCenter
                    text: changed.caption.toLocaleUpperCase()
                    textFormat: Text.PlainText
                    font.pointSize: 11.5 * 0.75
                    font.weight: Font.DemiBold
                    font.letterSpacing: 0.3
                    color: K.Palette.colors.invitation_highlight_caption
                    Accessible.role: Accessible.StaticText
                    Accessible.name: changed.caption
                }
                Text {
                    objectName: "invitation_new_time"
                    anchors.verticalCenter: parent.verticalCenter
                    text: changed.time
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
    component PreviousTimeRow: Row {
        id: previous
        property string label: ""
        property string time: ""
        spacing: 4
        Text {
            text: previous.label
            textFormat: Text.PlainText
            font.pointSize: 12.5 * 0.75
            color: K.Palette.colors.text_muted
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "invitation_former_time"
            text: previous.time
            textFormat: Text.PlainText
            font.pointSize: 12.5 * 0.75
            color: K.Palette.colors.text_muted
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    // One line cut at the column's edge.
    component TimeNoteRow: Text {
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
    component RecurrenceRow: Row {
        id: recurrence
        property string label: ""
        spacing: 4
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: "repeat"
            size: 12
            tint: K.Palette.colors.text_muted
            Accessible.ignored: true
        }
        Text {
            text: recurrence.label
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: K.Palette.colors.text_muted
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    // A web map's search for the place: the arrow glyph, the label, and the
    // touch area over both.
    component DirectionsLink: Item {
        id: link
        property string label: ""
        signal activated()
        width: directions_row.implicitWidth
        height: 18
        Row {
            id: directions_row
            spacing: 4
            Icon {
                y: 3
                name: "navigation"
                size: 13
                tint: K.Palette.colors.link
                Accessible.ignored: true
            }
            Text {
                text: link.label
                textFormat: Text.PlainText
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
            onClicked: link.activated()
            Accessible.role: Accessible.Button
            Accessible.name: link.label
            Accessible.onPressAction: link.activated()
        }
    }
    // The pin, the place wrapped in what the link leaves, and the link at
    // the row's end while there is one.
    component LocationRow: Item {
        id: location
        property string place_text: ""
        property string directions_label: ""
        signal open_directions()
        height: place.implicitHeight + 4
        Icon {
            y: 4
            name: "map_pin"
            size: 14
            tint: K.Palette.colors.text_secondary
            Accessible.ignored: true
        }
        Text {
            id: place
            objectName: "invitation_place"
            x: 20
            y: 4
            width: Math.max(0, parent.width - 20 - (directions.item ? directions.item.width + 6 : 0))
            text: location.place_text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: K.Palette.colors.text_secondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Loader {
            id: directions
            active: location.directions_label !== ""
            x: parent.width - (item ? item.width : 0)
            y: 4
            sourceComponent: DirectionsLink {
                objectName: "invitation_directions"
                label: location.directions_label
                onActivated: location.open_directions()
            }
        }
    }
    // A filled button, then what the link is (its host), on one line.
    component VideoCallRow: Item {
        id: video_row
        property string label: ""
        property string detail: ""
        signal join()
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
                    name: "video"
                    size: 14
                    tint: K.Palette.colors.on_accent
                    Accessible.ignored: true
                }
                Text {
                    height: 32
                    verticalAlignment: Text.AlignVCenter
                    text: video_row.label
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
                onClicked: video_row.join()
                Accessible.role: Accessible.Button
                Accessible.name: video_row.label
                Accessible.onPressAction: video_row.join()
            }
        }
        Text {
            objectName: "invitation_video_detail"
            x: video_button.width + 8
            y: 8
            width: Math.max(0, video_row.width - x)
            height: video_row.height - 8
            verticalAlignment: Text.AlignVCenter
            text: video_row.detail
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
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pointSize: 12.5 * 0.75
        color: K.Palette.colors.text_muted
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    // The answers so far, one chip a group, and the chevron; only the area
    // after the chevron, past the row's 12-px gap, opens and closes the list.
    component RepliesToggle: Item {
        id: toggle
        property var tallies: []
        property bool expanded: false
        property string show_label: ""
        property string hide_label: ""
        signal toggled()
        // The tallest chip (or the chevron) below 6 px of room.
        height: chips.height + 6
        Row {
            id: chips
            y: 6
            spacing: 12
            Repeater {
                model: toggle.tallies
                ReplyTally {
                    required property var modelData
                    status: modelData.status
                    text: modelData.text
                }
            }
            Item {
                objectName: "invitation_replies_chevron"
                width: 14
                height: 14
                rotation: toggle.expanded ? 180 : 0
                Icon {
                    anchors.centerIn: parent
                    name: "chevron_down"
                    size: 14
                    tint: K.Palette.colors.text_secondary
                    Accessible.ignored: true
                }
            }
        }
        MouseArea {
            objectName: "invitation_replies_touch"
            x: chips.x + chips.width + chips.spacing
            y: 6
            width: Math.max(0, parent.width - x)
            height: parent.height - 6
            cursorShape: Qt.PointingHandCursor
            onClicked: toggle.toggled()
            Accessible.role: Accessible.Button
            Accessible.name: toggle.expanded ? toggle.hide_label : toggle.show_label
            Accessible.onPressAction: toggle.toggled()
        }
    }
    // One answer, on one line cut with an ellipsis.
    component ReplyLine: Text {
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pointSize: 12.5 * 0.75
        color: K.Palette.colors.text_secondary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    component ReplyLineList: Column {
        id: list
        property var lines: []
        topPadding: 6
        spacing: 2
        Repeater {
            model: list.lines
            ReplyLine {
                required property var modelData
                width: list.width
                text: modelData
            }
        }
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
            color: root.cancelled ? K.Palette.colors.invitation_icon_box_cancelled : K.Palette.colors.invitation_icon_box
            Accessible.ignored: true
            Icon {
                x: 10
                y: 10
                name: root.cancelled ? "calendar_x" : "calendar_days"
                size: 20
                tint: root.cancelled ? K.Palette.colors.invitation_icon_cancelled : K.Palette.colors.link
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
                color: root.cancelled ? K.Palette.colors.invitation_caption_cancelled : K.Palette.colors.text_muted
                Accessible.role: Accessible.StaticText
                Accessible.name: root.kind_label
            }
            Text {
                objectName: "invitation_title"
                width: parent.width
                text: root.event_title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: K.Palette.colors.text_primary
                opacity: root.cancelled ? 0.7 : 1
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            // Slot 0: the cancellation.
            Loader {
                active: root.cancelled
                width: parent.width
                sourceComponent: CancelledNoticeRow {
                    objectName: "invitation_cancelled_notice"
                    text: root.cancelled_notice
                }
            }
            // Slot 1: when, dimmed for a cancelled event.
            Loader {
                active: root.event_time_text !== "" && root.previous_time_text === ""
                width: parent.width
                sourceComponent: EventTimeRow {
                    objectName: "invitation_time"
                    text: root.event_time_text
                    cancelled: root.cancelled
                }
            }
            // Slots 2 and 3: a moved event, its new time highlighted and the former one.
            Loader {
                active: root.previous_time_text !== ""
                width: parent.width
                sourceComponent: ChangedTimeRow {
                    objectName: "invitation_changed_time"
                    caption: root.new_time_label
                    time: root.event_time_text
                }
            }
            Loader {
                active: root.previous_time_text !== ""
                width: parent.width
                sourceComponent: PreviousTimeRow {
                    objectName: "invitation_previous_time"
                    label: root.previous_time_label
                    time: root.previous_time_text
                }
            }
            // Slot 4: the note on the time.
            Loader {
                active: root.time_note !== ""
                width: parent.width
                sourceComponent: TimeNoteRow {
                    objectName: "invitation_time_note"
                    text: root.time_note
                }
            }
            // Slot 5: the recurrence.
            Loader {
                active: root.recurring_label !== ""
                width: parent.width
                sourceComponent: RecurrenceRow {
                    objectName: "invitation_recurrence"
                    label: root.recurring_label
                }
            }
            // Slot 6: where.
            Loader {
                active: root.location_text !== ""
                width: parent.width
                sourceComponent: LocationRow {
                    objectName: "invitation_location"
                    place_text: root.location_text
                    directions_label: root.directions_label
                    onOpen_directions: root.open_directions()
                }
            }
            // Slot 7: the video call, never for a cancelled event.
            Loader {
                active: root.video_call_label !== "" && !root.cancelled
                width: parent.width
                sourceComponent: VideoCallRow {
                    label: root.video_call_label
                    detail: root.video_call_detail
                    onJoin: root.join_video_call()
                }
            }
            // Slot 8: who organises it.
            Loader {
                active: root.invitation_note !== ""
                width: parent.width
                sourceComponent: InvitationNoteLine {
                    objectName: "invitation_note"
                    text: root.invitation_note
                }
            }
            // Slot 9: the answers so far, a toggle for their list.
            Loader {
                active: root.tally_count > 0
                width: parent.width
                sourceComponent: RepliesToggle {
                    objectName: "invitation_replies_toggle"
                    tallies: root.reply_tallies
                    expanded: root.replies_expanded
                    show_label: root.show_replies_label
                    hide_label: root.hide_replies_label
                    onToggled: root.toggle_replies()
                }
            }
            // Slot 10: one line per answer.
            Loader {
                active: root.replies_expanded
                width: parent.width
                sourceComponent: ReplyLineList {
                    objectName: "invitation_reply_lines"
                    lines: root.reply_lines
                }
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
            readonly property real left_height: own_loader.item ? own_loader.item.implicitHeight
                  : buttons_loader.item ? buttons_loader.item.implicitHeight
                  : organiser_loader.item || prompt_loader.item ? 32
                  : note_loader.item ? 32 : 0
            height: Math.max(left_height, add_loader.item ? 32 : 0)
            Loader {
                id: own_loader
                width: answer_row.left_width
                active: root.shows_own_answer
                sourceComponent: OwnAnswerRow {
                    answer_kind: root.answer_kind
                    own_answer_text: root.own_answer_text
                    change_answer_label: root.change_answer_label
                    onChange_answer: root.change_answer()
                }
            }
            Loader {
                id: buttons_loader
                active: root.shows_buttons
                sourceComponent: AnswerButtonsRow {
                    objectName: "invitation_answer_buttons"
                    busy: root.busy
                    answer_kind: root.answer_kind
                    accept_label: root.accept_label
                    maybe_label: root.maybe_label
                    decline_label: root.decline_label
                    onAnswer: function(value) { root.answer_invitation(value) }
                }
            }
            // Slot 14: the organiser's actions.
            Loader {
                id: organiser_loader
                active: root.shows_organiser_row
                sourceComponent: OrganiserActionRow {
                    objectName: "invitation_organiser_row"
                    onEvent_action: function(action) { root.response_action(action) }
                }
            }
            // Slot 15: cancel it, really?
            Loader {
                id: prompt_loader
                active: root.shows_cancel_prompt
                width: answer_row.left_width
                sourceComponent: CancelEventConfirmation {
                    objectName: "invitation_cancel_prompt"
                    width: answer_row.left_width
                    busy: root.action_busy
                    onEvent_action: function(action) { root.response_action(action) }
                }
            }
            Loader {
                id: note_loader
                active: root.shows_organiser_note
                sourceComponent: Text {
                    objectName: "invitation_organiser_note"
                    height: 32
                    verticalAlignment: Text.AlignVCenter
                    text: root.organizer_note
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: K.Palette.colors.text_secondary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            // Slot 16: the event into the user's calendar, at the row's end.
            Loader {
                id: add_loader
                active: root.shows_add
                x: answer_row.width - (item ? item.width : 0)
                sourceComponent: AddToCalendarButton {
                    full_label: root.add_to_calendar_label
                    narrow: root.narrow_reader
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
