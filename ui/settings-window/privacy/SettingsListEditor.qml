// An editable list of short texts in a card: the input line with its add
// chip, an optional note, then one row per entry with its remove button,
// and the empty-list text under the card. It reports requests only; the
// list changes when its model does. Opening the list leaves the keyboard
// where it was: the field takes it when the user clicks into it.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Column {
    id: root
    property string add_label: ""
    property string empty_text: ""
    property var entries: null
    property string note: ""
    property string field_label: ""
    property string placeholder: ""
    property string remove_label: ""
    readonly property string shown_empty_text: !entries || entries.count === 0 ? empty_text : ""
    signal add_entry(string text)
    signal remove_entry(string text)

    function submit(text) {
        if (text === "") return
        root.add_entry(text)
        field.text = ""
    }

    spacing: 0

    SettingsSection { width: root.width }
    SettingsCard {
        objectName: "list_editor_card"
        width: root.width
        clip: true
        line_inset: 0
        Item {
            objectName: "list_editor_input_line"
            width: parent.width
            height: 56
            RowLayout {
                x: 10
                y: 10
                width: Math.max(0, parent.width - 20)
                height: 36
                spacing: 8
                SettingsTextField {
                    id: field
                    objectName: "list_editor_field"
                    Layout.fillWidth: true
                    placeholder: root.placeholder
                    label: root.field_label
                    onAccepted: (text) => root.submit(text)
                }
                SettingsChoiceChip {
                    objectName: "list_editor_add"
                    Layout.alignment: Qt.AlignTop
                    text: root.add_label
                    enabled: field.text !== ""
                    onClicked: root.submit(field.text)
                }
            }
        }
        Loader {
            objectName: "list_editor_note_slot"
            width: parent.width
            active: root.note !== ""
            visible: active
            sourceComponent: SettingsListEditorNote { text: root.note }
        }
        Repeater {
            model: root.entries
            delegate: SettingsListEditorRow {
                remove_label: root.remove_label
                onRemove: (text) => root.remove_entry(text)
            }
        }
    }
    SettingsGroup {
        objectName: "list_editor_footer"
        width: root.width
        note: root.shown_empty_text
    }
}
