// A message opened from a saved file, read-only, in a window of its own
// with its own globals: heading, header rows, the text body and a close
// button.
import QtQuick
import QtQuick.Window
import Kelvaran.Globals as K
import Kelvaran.Widgets

Window {
    id: win
    objectName: "message_window"
    required property QtObject logic

    property string subject: ""
    property string from_text: ""
    property string to_text: ""
    property string cc_text: ""
    property string date_text: ""
    property string body: ""
    property bool dark: false

    // A header row exists only while its header has a value; a header made
    // of spaces still has one.
    component HeaderRowSlot: Loader {
        id: slot
        property string row_name: ""
        property string label: ""
        property string value: ""
        active: value !== ""
        visible: active
        width: parent ? parent.width : 0
        sourceComponent: Component {
            MessageHeaderRow {
                objectName: slot.row_name
                width: slot.width
                row_label: slot.label
                row_value: slot.value
            }
        }
    }

    readonly property string heading: subject !== "" ? subject
        : K.SharedTexts.conversation_no_subject_text(K.Language.language)

    // A subject can be megabytes long: the window system gets its first
    // 120 characters (a surrogate pair is never split).
    title: {
        if (heading.length <= 120) return heading
        let end = 119
        const c = heading.charCodeAt(end - 1)
        if (c >= 0xD800 && c <= 0xDBFF) end -= 1
        return heading.slice(0, end) + "\u2026"
    }
    // The window's own size does not follow its content: it opens 760 by
    // 600 and the body scrolls; the Close button is held to the content's
    // width instead.
    minimumWidth: 300
    minimumHeight: 300
    width: 760
    height: 600
    color: K.Palette.colors.window_background
    onDarkChanged: K.Theme.dark = dark
    Component.onCompleted: K.Theme.dark = dark

    // The five cells stand 12 apart, placed one under the other by hand: a
    // positioner would skip the header block while it has no row (height
    // 0) and draw the separator 12 higher, leaving the Close button short of
    // the bottom.
    Item {
        id: column
        readonly property real spacing: 12
        x: 20
        y: 20
        width: win.width - 40
        height: win.height - 40

        Text {
            id: heading_text
            objectName: "message_heading"
            width: parent.width
            text: win.heading
            textFormat: Text.PlainText
            font.pixelSize: 20
            font.weight: 700
            wrapMode: Text.WordWrap
            color: K.Palette.colors.text_primary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Column {
            id: rows
            objectName: "message_header_rows"
            y: heading_text.height + column.spacing
            width: parent.width
            spacing: 4
            HeaderRowSlot { row_name: "row_from"; label: K.SharedTexts.from_field_label(K.Language.language); value: win.from_text }
            HeaderRowSlot { row_name: "row_to"; label: K.SharedTexts.to_field_label(K.Language.language); value: win.to_text }
            HeaderRowSlot { row_name: "row_cc"; label: K.SharedTexts.cc_field_label(K.Language.language); value: win.cc_text }
            HeaderRowSlot { row_name: "row_date"; label: ""; value: win.date_text }
        }

        Rectangle {
            id: separator
            objectName: "message_separator"
            y: rows.y + rows.height + column.spacing
            width: parent.width
            height: 1
            color: K.Palette.colors.border_subtle
        }

        // The text is laid out and painted on a thread of its own, only
        // around the stretch on screen: a file of any size opens at once.
        // It wraps at the area's width and is only read: the page takes no
        // pointer or key, so nothing is selected.
        Flickable {
            id: body_area
            objectName: "message_body_area"
            y: separator.y + separator.height + column.spacing
            width: parent.width
            height: Math.max(0, column.height - heading_text.height - rows.height - separator.height - buttons.height
                             - 4 * column.spacing)
            contentWidth: body_text.width
            contentHeight: body_text.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            K.TextPage {
                id: body_text
                objectName: "message_body"
                width: body_area.width
                height: Math.max(page_height, 20)
                enabled: false
                text: win.body
                fixed_width: false
                font_family: Qt.application.font.family
                pixel_size: 14
                color: K.Palette.colors.text_primary
                selection_color: K.Palette.colors.selected_background
                visible_top: body_area.contentY
                visible_height: body_area.height
                Accessible.role: Accessible.StaticText
                Accessible.name: win.body
            }
        }

        Item {
            id: buttons
            objectName: "message_button_row"
            y: body_area.y + body_area.height + column.spacing
            width: parent.width
            height: 32
            PushButton {
                id: close_button
                objectName: "message_close"
                kind: PushButton.Primary
                width: Math.min(implicitWidth, parent.width)
                height: 32
                x: parent.width - width
                label: K.SharedTexts.dialog_close_label(K.Language.language)
                onClicked: win.logic.close_clicked()
            }
        }
    }
}
