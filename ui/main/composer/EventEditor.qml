// The event form of an invitation, in the composer panel in place of the
// subject: heading, title, dates (start date and time, end time, last day,
// all day), location, video link and description, each row with its icon
// and a separator, and under the form the first problem found in it.
// Every field is a Composer member; an edit tells the application, which
// moves the end along with the start and checks the event. The fields hold
// the application's values through their bindings, so any other change of a
// text is the user's: typing, or an assistive technology setting the value.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Column {
    id: root
    readonly property int lang: Language.language
    readonly property bool event_is_multi_day: Composer.event_all_day || Composer.event_end_date !== Composer.event_start_date
    spacing: 0

    function focus_title() { title_input.focus_input() }

    Text {
        objectName: "event_heading"
        width: root.width
        height: 26
        verticalAlignment: Text.AlignBottom
        text: Composer.event_locked ? InvitationTexts.edit_event_heading(root.lang)
                                    : SharedTexts.new_event_title(root.lang)
        textFormat: Text.PlainText
        font.pointSize: 11.5 * 0.75
        font.weight: Font.Bold
        color: Palette.colors.text_muted
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    component FormRow: Item {
        id: row
        property string icon: ""
        default property alias content: slot.data
        width: root.width
        height: 43
        Icon {
            x: 4
            y: 5 + (row.height - 11 - 16) / 2
            name: row.icon
            size: 16
            tint: Palette.colors.text_muted
            Accessible.ignored: true
        }
        Item {
            id: slot
            x: 34
            y: 5
            width: row.width - 34
            height: row.height - 11
        }
        Rectangle {
            y: row.height - 1
            width: row.width
            height: 1
            color: Palette.colors.border_subtle
        }
    }

    FormRow {
        icon: "type"
        EventTextInput {
            id: title_input
            objectName: "event_title_input"
            width: parent.width
            height: parent.height
            text: Composer.event_title
            placeholder: SharedTexts.event_title_label(root.lang)
            prominent: true
            field_name: placeholder
            onEdited: function(text) { Composer.event_title = text; Composer.event_field_edited() }
        }
    }
    FormRow {
        icon: "calendar_days"
        Row {
            objectName: "event_dates_row"
            spacing: 8
            height: parent.height
            EventDateBox {
                objectName: "event_start_date"
                box_width: 104
                text: Composer.event_start_date
                placeholder: InvitationTexts.date_placeholder(root.lang)
                field_name: InvitationTexts.start_date_label(root.lang)
                onEdited: function(text) { Composer.event_start_date = text; Composer.event_start_edited() }
            }
            EventDateBox {
                objectName: "event_start_time"
                visible: !Composer.event_all_day
                box_width: 64
                text: Composer.event_start_time
                placeholder: InvitationTexts.time_placeholder(root.lang)
                field_name: InvitationTexts.start_time_label(root.lang)
                onEdited: function(text) { Composer.event_start_time = text; Composer.event_start_edited() }
            }
            Text {
                visible: !Composer.event_all_day
                anchors.verticalCenter: parent.verticalCenter
                text: "\u2013"
                textFormat: Text.PlainText
                font.pixelSize: 14
                color: Palette.colors.text_secondary
                Accessible.ignored: true
            }
            EventDateBox {
                objectName: "event_end_time"
                visible: !Composer.event_all_day
                box_width: 64
                text: Composer.event_end_time
                placeholder: InvitationTexts.time_placeholder(root.lang)
                field_name: InvitationTexts.end_time_label(root.lang)
                onEdited: function(text) { Composer.event_end_time = text; Composer.event_end_edited() }
            }
            Text {
                visible: root.event_is_multi_day
                anchors.verticalCenter: parent.verticalCenter
                text: "\u2192"
                textFormat: Text.PlainText
                font.pixelSize: 14
                color: Palette.colors.text_secondary
                Accessible.ignored: true
            }
            EventDateBox {
                objectName: "event_end_date"
                visible: root.event_is_multi_day
                box_width: 104
                text: Composer.event_end_date
                placeholder: InvitationTexts.date_placeholder(root.lang)
                field_name: InvitationTexts.end_date_label(root.lang)
                onEdited: function(text) { Composer.event_end_date = text; Composer.event_end_edited() }
            }
            EventCheckbox {
                objectName: "event_all_day"
                anchors.verticalCenter: parent.verticalCenter
                checked: Composer.event_all_day
                label: InvitationTexts.all_day_label(root.lang)
                onToggled: function(on) { Composer.event_all_day = on; Composer.event_all_day_changed(on) }
            }
        }
    }
    FormRow {
        icon: "map_pin"
        EventTextInput {
            objectName: "event_location_input"
            width: parent.width
            height: parent.height
            text: Composer.event_location
            placeholder: SharedTexts.event_location_label(root.lang)
            field_name: placeholder
            onEdited: function(text) { Composer.event_location = text; Composer.event_field_edited() }
        }
    }
    FormRow {
        icon: "video"
        EventTextInput {
            objectName: "event_video_input"
            width: parent.width
            height: parent.height
            text: Composer.event_video_link
            placeholder: SharedTexts.video_link_label(root.lang)
            field_name: placeholder
            onEdited: function(text) { Composer.event_video_link = text; Composer.event_field_edited() }
        }
    }
    FormRow {
        icon: "align_left"
        height: 70
        TextEdit {
            id: description
            objectName: "event_description_input"
            width: parent.width
            height: parent.height
            clip: true
            wrapMode: TextEdit.Wrap
            text: Composer.event_description
            textFormat: TextEdit.PlainText
            font.pixelSize: 14
            color: Palette.colors.text_primary
            selectionColor: Palette.colors.accent_fixed
            selectedTextColor: Palette.colors.on_accent
            Accessible.role: Accessible.EditableText
            Accessible.name: SharedTexts.event_description_label(root.lang)
            Accessible.description: SharedTexts.event_description_label(root.lang)
            // The editor keeps line ends as "\n"; a description the
            // application wrote with "\r\n" is the same text, not an edit.
            onTextChanged: {
                if (text !== Composer.event_description.replace(/\r\n?/g, "\n")) {
                    Composer.event_description = text
                    Composer.event_field_edited()
                }
            }
            Text {
                visible: description.text === ""
                text: SharedTexts.event_description_label(root.lang)
                textFormat: Text.PlainText
                font.pixelSize: 14
                color: Palette.colors.text_muted
                Accessible.ignored: true
            }
        }
    }
    // The first problem the application found.
    Text {
        objectName: "event_error_line"
        visible: Composer.event_error !== 0
        width: root.width
        height: visible ? 26 : 0
        verticalAlignment: Text.AlignVCenter
        text: Composer.event_error === 1 ? InvitationTexts.end_not_after_start_text(root.lang)
            : Composer.event_error === 2 ? InvitationTexts.video_link_https_text(root.lang)
            : InvitationTexts.guest_address_invalid_text(root.lang)
        textFormat: Text.PlainText
        font.pointSize: 12.5 * 0.75
        color: Palette.colors.danger_text
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
