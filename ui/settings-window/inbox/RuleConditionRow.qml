// One condition of the rule being edited: what it tests, the text it looks
// for (none for "has an attachment") and its remove button while the rule
// has more than one condition.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    required property var model
    required property int index
    property int row_count: 0
    readonly property int field: model.field
    readonly property bool removable: row_count > 1

    objectName: "rule_condition_" + index
    height: 36

    SettingsSelect {
        objectName: "condition_field"
        width: 220
        height: 36
        options: [SettingsStrings.condition_sender_contains(Language.language),
                  SettingsStrings.condition_sender_domain(Language.language),
                  SettingsStrings.condition_subject_contains(Language.language),
                  SettingsStrings.condition_text_start_contains(Language.language),
                  SettingsStrings.condition_has_attachment(Language.language)]
        current_index: root.field
        onSelected: (index) => SettingsState.rule_field_chosen(root.index, index)
    }
    Loader {
        objectName: "condition_value_slot"
        active: root.field !== 4
        visible: active
        x: 220 + 8
        width: Math.max(0, root.width - x - (root.removable ? 8 + 32 : 0))
        height: 36
        sourceComponent: SettingsTextField {
            objectName: "condition_value"
            width: parent ? parent.width : 0
            height: 36
            text: root.model.value
            placeholder: root.field === 1 ? "exemple.fr" : ""
            label: SettingsStrings.condition_sender_contains(Language.language)
            // A field takes the keyboard when it is created: rows come top to
            // bottom, so a new rule or a new condition is ready for typing.
            // Typing republishes no rows, so it never moves the keyboard.
            focus_allowed: true
            autofocus: true
            onEdited: (text) => SettingsState.rule_condition_edited(root.index, text)
        }
    }
    // An attachment condition has no value: empty room takes its place, so
    // the row keeps its shape.
    Loader {
        objectName: "condition_filler"
        active: root.field === 4
        visible: active
        x: 220 + 8
        width: Math.max(0, root.width - x - (root.removable ? 8 + 32 : 0))
        height: 36
        sourceComponent: Item {}
    }
    Loader {
        objectName: "condition_remove_slot"
        active: root.removable
        visible: active
        x: root.width - 32
        y: 2
        sourceComponent: SquareIconButton {
            objectName: "condition_remove"
            size: 32
            icon_size: 16
            icon_color: Palette.colors.text_secondary
            faded_when_disabled: true
            icon: "close"
            label: InboxSettingsTexts.remove_condition(Language.language)
            onClicked: SettingsState.remove_rule_condition(root.index)
        }
    }
}
