// A frameless one-line input of the event form, with its placeholder
// while empty. `edited` reports every change that is not the owner's own
// write of `text`: typing, pasting, set_text and a value set by an
// assistive technology alike.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    property string text: ""
    property string placeholder: ""
    // The event's title is drawn larger and bolder than the other fields.
    property bool prominent: false
    // What assistive technology calls the field.
    property string field_name: ""
    readonly property real font_size: prominent ? 15 : 14
    signal edited(string text)
    implicitHeight: 32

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
    function focus_input() { input.forceActiveFocus() }

    TextInput {
        id: input
        width: root.width
        height: root.height
        clip: true
        // Tab reaches the form's fields in their order on screen.
        activeFocusOnTab: true
        text: root.text
        verticalAlignment: TextInput.AlignVCenter
        font.pointSize: root.font_size * 0.75
        font.weight: root.prominent ? Font.DemiBold : Font.Normal
        color: Palette.colors.text_primary
        selectionColor: Palette.colors.accent_fixed
        selectedTextColor: Palette.colors.on_accent
        Accessible.role: Accessible.EditableText
        Accessible.name: root.field_name
        Accessible.description: root.placeholder
        // The owner's writes arrive through `text` and equal it; any other
        // change is an edit.
        onTextChanged: if (text !== root.text) root.edited(text)
    }
    Text {
        visible: input.text === ""
        width: root.width
        height: root.height
        verticalAlignment: Text.AlignVCenter
        text: root.placeholder
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pointSize: root.font_size * 0.75
        color: Palette.colors.text_muted
        Accessible.ignored: true
    }
}
