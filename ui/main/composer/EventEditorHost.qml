// What the composer panel shows of an invitation between its header and its
// body: the event form tied field by field to the draft in the Composer
// global, and, while the application reports a problem in it, the line
// that names the first one, 26 px under the form. The form's edits reach the
// global before the application hears of them.
import Kelvaran.Globals
import QtQuick

Column {
    id: root
    objectName: "event_editor_host"
    spacing: 0
    readonly property real minimum_width: editor.minimum_width

    function focus_title() { editor.focus_title() }

    EventEditor {
        id: editor
        width: root.width
        editing: Composer.event_is_update
        // The form's own writes go to the draft; the draft's values come
        // back through the bindings below, also after the user's typing.
        onTitleChanged: if (title !== Composer.event_title) Composer.event_title = title
        onAll_dayChanged: if (all_day !== Composer.event_all_day) Composer.event_all_day = all_day
        onStart_dateChanged: if (start_date !== Composer.event_start_date) Composer.event_start_date = start_date
        onStart_timeChanged: if (start_time !== Composer.event_start_time) Composer.event_start_time = start_time
        onEnd_dateChanged: if (end_date !== Composer.event_end_date) Composer.event_end_date = end_date
        onEnd_timeChanged: if (end_time !== Composer.event_end_time) Composer.event_end_time = end_time
        onLocationChanged: if (location !== Composer.event_location) Composer.event_location = location
        onVideo_linkChanged: if (video_link !== Composer.event_video_link) Composer.event_video_link = video_link
        onDescriptionChanged: if (description !== Composer.event_description) Composer.event_description = description
        onAll_day_toggled: function(on) { Composer.event_all_day_changed(on) }
        onDetails_edited: Composer.event_field_edited()
        onStart_edited: Composer.event_start_edited()
        onEnd_edited: Composer.event_end_edited()
    }
    Binding { target: editor; property: "title"; value: Composer.event_title }
    Binding { target: editor; property: "all_day"; value: Composer.event_all_day }
    Binding { target: editor; property: "start_date"; value: Composer.event_start_date }
    Binding { target: editor; property: "start_time"; value: Composer.event_start_time }
    Binding { target: editor; property: "end_date"; value: Composer.event_end_date }
    Binding { target: editor; property: "end_time"; value: Composer.event_end_time }
    Binding { target: editor; property: "location"; value: Composer.event_location }
    Binding { target: editor; property: "video_link"; value: Composer.event_video_link }
    Binding { target: editor; property: "description"; value: Composer.event_description }

    Loader {
        objectName: "event_error_slot"
        active: Math.abs(Composer.event_problem) >= 1e-6
        visible: active
        width: root.width
        height: active ? 26 : 0
        sourceComponent: EventErrorLine { width: root.width }
    }
}
