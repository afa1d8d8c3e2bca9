// One recipient row (To, Cc or Bcc): its label, the recipients as chips and
// a text input. The row parses nothing: comma, semicolon and Enter ask the
// application to turn the typed text into a recipient, Backspace in the
// empty input removes the last one, Up and Down move the highlight of the
// suggestions, and every request goes to the Composer global with the
// field's number first.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Item {
    id: root
    property int field_index: 0
    property string label: ""
    property string placeholder: ""
    property var recipients: null
    property var suggestions: null
    // The text being typed lives in the Composer global, one string a field.
    readonly property string typed_text: field_index === 1 ? Composer.cc_text
                                         : field_index === 2 ? Composer.bcc_text : Composer.to_text
    property int highlighted_suggestion: 0

    readonly property int chip_count: recipients ? recipients.count : 0
    readonly property int suggestion_count: suggestions ? suggestions.count : 0
    readonly property bool show_suggestions: input.activeFocus && suggestion_count > 0
    readonly property real content_height: Math.max(24, height - 12)
    readonly property real chips_width: chip_row.width
    // The chips with a 4-px gap after each, and the 128 px the input keeps.
    readonly property real chip_area_minimum: chips_width + (chip_count > 0 ? 4 : 0) + 128
    // The label takes its text's width while the row has room for it and
    // gives way down to 40 px when the chips and the input need the row.
    readonly property real label_width: Math.max(40, Math.min(label_text.implicitWidth, width - 8 - chip_area_minimum))
    readonly property real minimum_width: 40 + 8 + chip_area_minimum
    readonly property Item text_input: input

    implicitHeight: 40
    // What a layout holding the row learns of it: never narrower than its
    // label's 40 px, the chips and the input's 128 px; 40 px high at least.
    implicitWidth: minimum_width
    Layout.minimumWidth: minimum_width
    Layout.minimumHeight: 40
    Layout.preferredHeight: Math.max(0, implicitHeight)
    Accessible.role: Accessible.Grouping
    Accessible.name: label

    // Replaces the typed text as an edit of the user would (assistive
    // technologies set the value through it).
    // A write from outside (set_text, an assistive technology) takes the
    // input's binding away: the application's later writes are passed on here.
    onTyped_textChanged: if (input.text !== typed_text) input.text = typed_text

    function set_text(text) {
        if (input.text === text) edited()
        else input.text = text
    }
    // Selects between two UTF-8 byte offsets of the text, each moved
    // forward to the next character boundary (past the end: the end).
    function select_range(start, end) {
        input.select(Utf8.index_at_byte(input.text, start), Utf8.index_at_byte(input.text, end))
    }
    function focus_input() { input.forceActiveFocus() }

    function edited() {
        highlighted_suggestion = 0
        if (field_index === 1) Composer.cc_text = input.text
        else if (field_index === 2) Composer.bcc_text = input.text
        else Composer.to_text = input.text
        Composer.recipient_text_edited(field_index, input.text)
    }

    // The first matching rule takes the key; any other key reaches the input.
    function handle_key(text, key, modifiers) {
        if ((modifiers & Qt.ControlModifier) !== 0 && (key === Qt.Key_Return || key === Qt.Key_Enter)) {
            Composer.send_clicked()
            return true
        }
        if (key === Qt.Key_Backspace && input.text === "" && chip_count > 0) {
            Composer.recipient_backspace(field_index)
            return true
        }
        if ((text === "," || text === ";") && input.text !== "") {
            Composer.recipient_text_accepted(field_index, input.text)
            return true
        }
        if (key === Qt.Key_Down && show_suggestions) {
            highlighted_suggestion = Math.min(highlighted_suggestion + 1, suggestion_count - 1)
            return true
        }
        if (key === Qt.Key_Up && show_suggestions) {
            highlighted_suggestion = Math.max(highlighted_suggestion - 1, 0)
            return true
        }
        return false
    }

    function enter_pressed() {
        if (show_suggestions && suggestion_count > 0)
            Composer.suggestion_chosen(field_index, highlighted_suggestion)
        else if (input.text !== "")
            Composer.recipient_text_accepted(field_index, input.text)
    }

    Rectangle {
        y: root.height - 1
        width: root.width
        height: 1
        color: Palette.colors.border_subtle
    }
    Text {
        id: label_text
        textFormat: Text.PlainText
        y: 6
        width: root.label_width
        height: root.content_height
        text: root.label
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        font.pointSize: 12 * 0.75
        font.weight: Font.DemiBold
        color: Palette.colors.text_secondary
        Accessible.role: Accessible.StaticText
        Accessible.name: root.label
    }
    Item {
        id: chip_area
        x: root.label_width + 8
        y: 6
        width: Math.max(0, root.width - x)
        height: root.content_height
        clip: true

        Row {
            id: chip_row
            y: (chip_area.height - 24) / 2
            spacing: 4
            Repeater {
                model: root.recipients
                delegate: AddressChip {
                    required property int index
                    required property var model
                    text: model.label
                    subscriber_count: model.count
                    invalid: model.invalid
                    is_list: model.kind === RecipientKind.List
                    onRemove: Composer.recipient_removed(root.field_index, index)
                    onEdit: Composer.recipient_chip_edited(root.field_index, index)
                }
            }
        }
        Item {
            id: input_slot
            x: root.chip_count > 0 ? chip_row.width + 4 : 0
            width: Math.max(128, chip_area.width - x)
            height: chip_area.height

            TextInput {
                id: input
                objectName: "recipient_input"
                width: input_slot.width
                height: input_slot.height
                clip: true
                text: root.typed_text
                // Tab goes on through the composer's fields.
                activeFocusOnTab: true
                verticalAlignment: TextInput.AlignVCenter
                font.pointSize: 13 * 0.75
                color: Palette.colors.text_primary
                selectionColor: Palette.colors.accent_fixed
                selectedTextColor: Palette.colors.on_accent
                Accessible.role: Accessible.EditableText
                Accessible.name: root.label !== "" ? root.label : root.placeholder
                Accessible.description: root.placeholder
                Keys.onPressed: function(event) { event.accepted = root.handle_key(event.text, event.key, event.modifiers) }
                // Writes of the application arrive through the binding and
                // equal the typed text; any other change is an edit.
                onTextChanged: if (text !== root.typed_text) root.edited()
                onAccepted: root.enter_pressed()
            }
            // Only while the row is empty: no chip and no text (blanks count).
            // It starts where the caret stands, at the input's left edge.
            Loader {
                objectName: "recipient_placeholder_slot"
                active: root.typed_text === "" && input.text === "" && root.chip_count === 0
                x: 0
                y: (input_slot.height - height) / 2
                sourceComponent: Text {
                    objectName: "recipient_placeholder"
                    textFormat: Text.PlainText
                    text: root.placeholder
                    font.pointSize: 13 * 0.75
                    color: Palette.colors.text_muted
                    Accessible.ignored: true
                }
            }
        }
    }
    Loader {
        objectName: "suggestions_slot"
        active: root.show_suggestions
        x: 48
        y: root.height + 4
        width: root.width - 56
        z: 100
        sourceComponent: SuggestionsPopup {
            width: root.width - 56
            suggestions: root.suggestions
            highlighted: root.highlighted_suggestion
            accessible_label: ComposerViewTexts.suggestions_label(Language.language)
            onHighlight: function(index) { root.highlighted_suggestion = index }
            onPick: function(index) { Composer.suggestion_chosen(root.field_index, index) }
        }
    }
}
