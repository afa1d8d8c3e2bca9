// The frameless one-line field of the quick replies: the text, a muted
// placeholder while it is empty and the field does not have the keyboard
// focus; it reports Enter, each edit (typed or set) and the loss of the
// keyboard focus, each with the current text.
import Kelvaran.Globals
import Kelvaran.Widgets
import QtQuick

Item {
    id: root
    property string text: ""
    // The name assistive technology reads.
    property string accessible_label: ""
    property alias label: root.accessible_label
    property string placeholder: ""
    readonly property bool has_focus: input.activeFocus
    signal accepted(string text)
    signal edited(string text)
    signal committed(string text)
    // The loss of the focus under the other name the quick-reply views use.
    signal focus_lost(string text)
    onCommitted: (text) => root.focus_lost(text)

    // Replaces the text; `edited` follows as if it had been typed, even when
    // the text was already the same.
    function set_text(t) {
        root.text = t
        root.edited(root.text)
    }
    // Selects between two UTF-8 byte offsets of the text, each moved forward
    // to the next character boundary.
    function select_range(start, end) {
        input.select(Utf8.index_at_byte(input.text, start), Utf8.index_at_byte(input.text, end))
    }

    TextInput {
        id: input
        objectName: "quick_reply_text"
        anchors.fill: parent
        text: root.text
        verticalAlignment: TextInput.AlignVCenter
        clip: true
        font: Fonts.font("Nunito", 14.5, 400)
        color: Palette.colors.text_primary
        // The selection colours of the settings window's text inputs: the
        // accent behind the selected text, which takes the colour drawn on
        // the accent.
        selectionColor: Palette.colors.accent
        selectedTextColor: Palette.colors.on_accent
        selectByMouse: true
        Accessible.role: Accessible.EditableText
        Accessible.name: root.accessible_label
        Accessible.editable: true
        onAccepted: root.accepted(text)
        // Any change that is not the component's own text is the user's:
        // typed, or set by an assistive technology's set-value request,
        // which writes the input directly and does not count as typing for
        // the toolkit.
        onTextChanged: {
            if (text === root.text) return
            root.text = text
            root.edited(text)
        }
        onActiveFocusChanged: if (!activeFocus) root.committed(text)
    }
    Loader {
        objectName: "quick_reply_placeholder_slot"
        active: root.text === "" && !input.activeFocus && root.placeholder !== ""
        visible: active
        width: root.width
        height: root.height
        sourceComponent: Text {
            objectName: "quick_reply_placeholder"
            width: root.width
            y: (root.height - height) / 2
            elide: Text.ElideRight
            text: root.placeholder
            textFormat: Text.PlainText
            font: Fonts.font("Nunito", 14.5, 400)
            color: Palette.colors.text_muted
            Accessible.ignored: true
        }
    }
}
