// The event form of an invitation, in the composer panel in place of the
// subject: heading, title, dates (start date and time, end time, last day,
// all day), location, video link and description, each row with its icon
// and a separator. The host shows the first problem found under it.
// The form keeps its values in its own properties, which its owner ties to
// the draft, and tells of every edit by the user through its callbacks; a
// value written from outside raises none. The fields hold the properties
// through their bindings, so any other change of a text is the user's:
// typing, or an assistive technology setting the value.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Column {
    id: root
    property string title: ""
    property bool all_day: false
    property string start_date: ""
    property string start_time: ""
    property string end_date: ""
    property string end_time: ""
    property string location: ""
    property string video_link: ""
    property string description: ""
    // The invitation changes an event already sent.
    property bool editing: false
    signal all_day_toggled(bool all_day)
    signal details_edited()
    signal start_edited()
    signal end_edited()

    readonly property int lang: Language.language
    // The two dates compared as typed, byte for byte.
    readonly property bool event_is_multi_day: all_day || end_date !== start_date
    // The rows' 34-px icon column and the dates row, whose boxes keep
    // their widths: the form is never narrower than that.
    readonly property real minimum_width: 34 + dates_row.implicitWidth
    spacing: 0

    function focus_title() { title_input.focus_input() }
    // A write from outside after the user's typing (which took the input's
    // binding away) is passed on to the description input.
    onDescriptionChanged: if (description_input.text !== root.description.replace(/\r\n?/g, "\n"))
        description_input.text = root.description

    Text {
        objectName: "event_heading"
        width: root.width
        height: 26
        verticalAlignment: Text.AlignBottom
        text: root.editing ? InvitationTexts.edit_event_heading(root.lang)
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
        // The icon's top in its 24-px column, which starts 5 px down the
        // row: centred on a one-line row, near the top of a taller one.
        property real icon_y: (row.height - 11 - 16) / 2
        default property alias content: slot.data
        width: root.width
        height: 43
        Icon {
            objectName: "event_row_icon"
            x: 4
            y: 5 + row.icon_y
            source: row.icon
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
        objectName: "event_title_row"
        icon: "type"
        EventTextInput {
            id: title_input
            objectName: "event_title_input"
            width: parent.width
            height: parent.height
            text: root.title
            placeholder: SharedTexts.event_title_label(root.lang)
            prominent: true
            field_name: placeholder
            onEdited: function(text) { root.title = text; root.details_edited() }
        }
    }
    FormRow {
        objectName: "event_dates_form_row"
        icon: "calendar_days"
        Row {
            id: dates_row
            objectName: "event_dates_row"
            spacing: 8
            height: parent.height
            EventDateBox {
                objectName: "event_start_date"
                box_width: 104
                text: root.start_date
                placeholder: InvitationTexts.date_placeholder(root.lang)
                field_name: InvitationTexts.start_date_label(root.lang)
                onEdited: function(text) { root.start_date = text; root.start_edited() }
            }
            // The times exist only for an event with hours, the arrow and
            // the last day only for an event over whole days or several
            // days; their texts stay in the form's properties meanwhile.
            Loader {
                active: !root.all_day
                visible: active
                sourceComponent: EventDateBox {
                    objectName: "event_start_time"
                    box_width: 64
                    text: root.start_time
                    placeholder: InvitationTexts.time_placeholder(root.lang)
                    field_name: InvitationTexts.start_time_label(root.lang)
                    onEdited: function(text) { root.start_time = text; root.start_edited() }
                }
            }
            Loader {
                active: !root.all_day
                visible: active
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: Text {
                    text: "\u2013"
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    color: Palette.colors.text_secondary
                    Accessible.ignored: true
                }
            }
            Loader {
                active: !root.all_day
                visible: active
                sourceComponent: EventDateBox {
                    objectName: "event_end_time"
                    box_width: 64
                    text: root.end_time
                    placeholder: InvitationTexts.time_placeholder(root.lang)
                    field_name: InvitationTexts.end_time_label(root.lang)
                    onEdited: function(text) { root.end_time = text; root.end_edited() }
                }
            }
            Loader {
                active: root.event_is_multi_day
                visible: active
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: Text {
                    text: "\u2192"
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    color: Palette.colors.text_secondary
                    Accessible.ignored: true
                }
            }
            Loader {
                active: root.event_is_multi_day
                visible: active
                sourceComponent: EventDateBox {
                    objectName: "event_end_date"
                    box_width: 104
                    text: root.end_date
                    placeholder: InvitationTexts.date_placeholder(root.lang)
                    field_name: InvitationTexts.end_date_label(root.lang)
                    onEdited: function(text) { root.end_date = text; root.end_edited() }
                }
            }
            // As high as the row's fields (never under 24 px), centred on
            // them.
            EventCheckbox {
                id: all_day_box
                objectName: "event_all_day"
                height: Math.max(parent.height, 24)
                y: (parent.height - height) / 2
                checked: root.all_day
                label: InvitationTexts.all_day_label(root.lang)
                onToggled: function(on) {
                    root.all_day = on
                    // The toggle wrote the state over the binding: the box
                    // follows the form's state again.
                    all_day_box.checked = Qt.binding(function() { return root.all_day })
                    root.all_day_toggled(on)
                }
            }
        }
    }
    FormRow {
        objectName: "event_location_row"
        icon: "map_pin"
        EventTextInput {
            objectName: "event_location_input"
            width: parent.width
            height: parent.height
            text: root.location
            placeholder: SharedTexts.event_location_label(root.lang)
            field_name: placeholder
            onEdited: function(text) { root.location = text; root.details_edited() }
        }
    }
    FormRow {
        objectName: "event_video_row"
        icon: "video"
        EventTextInput {
            objectName: "event_video_input"
            width: parent.width
            height: parent.height
            text: root.video_link
            placeholder: SharedTexts.video_link_label(root.lang)
            field_name: placeholder
            onEdited: function(text) { root.video_link = text; root.details_edited() }
        }
    }
    FormRow {
        objectName: "event_description_row"
        icon: "align_left"
        icon_y: 8
        height: 70
        TextEdit {
            id: description_input
            objectName: "event_description_input"
            width: parent.width
            height: parent.height
            clip: true
            // The last field Tab reaches; inside it Tab is typed, as Enter is.
            activeFocusOnTab: true
            wrapMode: TextEdit.Wrap
            text: root.description
            textFormat: TextEdit.PlainText
            font.pixelSize: 14
            color: Palette.colors.text_primary
            selectionColor: Palette.colors.accent_fixed
            selectedTextColor: Palette.colors.on_accent
            Accessible.role: Accessible.EditableText
            Accessible.name: SharedTexts.event_description_label(root.lang)
            Accessible.description: SharedTexts.event_description_label(root.lang)
            // The editor keeps line ends as "\n"; a description the
            // owner wrote with "\r\n" is the same text, not an edit.
            onTextChanged: {
                if (text !== root.description.replace(/\r\n?/g, "\n")) {
                    root.description = text
                    root.details_edited()
                }
            }
            // Made only while the description is empty; it lies over the
            // whole column, at its top left.
            Loader {
                width: description_input.width
                active: description_input.text === ""
                sourceComponent: Text {
                    objectName: "event_description_placeholder"
                    width: parent ? parent.width : 0
                    text: SharedTexts.event_description_label(root.lang)
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    color: Palette.colors.text_muted
                    Accessible.ignored: true
                }
            }
        }
    }
}
