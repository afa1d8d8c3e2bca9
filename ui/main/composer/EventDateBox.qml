// A small framed input of the event's dates row (a date or a time).
// `edited` reports every change that is not the owner's own write of
// `text`: typing, set_text and a value set by an assistive technology.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Rectangle {
    id: root
    property string text: ""
    property string placeholder: ""
    property string field_name: ""
    property real box_width: 104
    signal edited(string text)
    width: box_width
    height: 32
    radius: 4
    color: Palette.colors.surface
    border.width: input.activeFocus ? 2 : 1
    border.color: input.activeFocus ? Palette.colors.accent_fixed : Palette.colors.border_subtle

    // A write from outside (set_text, an assistive technology) takes the
    // input's binding away: the owner's later writes are passed on here.
    onTextChanged: if (input.text !== text) input.text = text

    // Replaces the text as an edit of the user would, also with the same text.
    function set_text(value) {
        const unchanged = input.text === value
        input.text = value
        if (unchanged) root.edited(value)
    }
    // Selects between two UTF-8 byte offsets of the text, each moved
    // forward to the next character boundary (past the end: the end).
    function select_range(start, end) {
        input.select(Utf8.index_at_byte(input.text, start), Utf8.index_at_byte(input.text, end))
    }

    TextInput {
        id: input
        x: 8
        width: root.width - 16
        height: root.height
        clip: true
        // Tab reaches the form's fields in their order on screen.
        activeFocusOnTab: true
        text: root.text
        verticalAlignment: TextInput.AlignVCenter
        font.pointSize: 13.5 * 0.75
        color: Palette.colors.text_primary
        selectionColor: Palette.colors.accent_fixed
        // Selected text takes the style's own selection colour and follows it.
        selectedTextColor: root.palette.highlightedText
        Accessible.role: Accessible.EditableText
        Accessible.name: root.field_name
        Accessible.description: root.placeholder
        // The owner's writes arrive through `text` and equal it; any other
        // change is an edit.
        onTextChanged: if (text !== root.text) root.edited(text)
    }
    // The hint stays while the box has the keyboard, until the first
    // character; its own line is centred in the box.
    Text {
        objectName: "event_box_hint"
        visible: input.text === ""
        x: 8
        y: (root.height - height) / 2
        width: root.width - 16
        text: root.placeholder
        textFormat: Text.PlainText
        font.pointSize: 13.5 * 0.75
        color: Palette.colors.text_muted
        Accessible.ignored: true
    }
}
