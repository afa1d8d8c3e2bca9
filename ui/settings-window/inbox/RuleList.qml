// The user's sorting rules, one line each with its summary, Edit and
// Delete (asked inline), and the line that starts a new rule.
import Kelvaran.Globals
import QtQuick

Column {
    id: root
    property Item page: null
    readonly property int rule_count: SettingsState.category_rules ? SettingsState.category_rules.count : 0

    objectName: "rule_list"
    width: parent ? parent.width : 0

    Loader {
        objectName: "rules_empty"
        active: root.rule_count === 0
        visible: active
        width: root.width
        sourceComponent: Item {
            width: root.width
            height: empty_text.height + 24
            SettingsMutedText {
                id: empty_text
                x: 16
                y: 12
                width: Math.max(0, root.width - 32)
                height: implicitHeight
                text: InboxSettingsTexts.no_rules(Language.language)
            }
        }
    }
    Repeater {
        model: SettingsState.category_rules
        delegate: RuleRow {
            page: root.page
            width: root.width
        }
    }
    SettingsAddButton {
        objectName: "add_rule"
        width: root.width
        height: 52
        label: InboxSettingsTexts.add_rule(Language.language)
        hide_divider: root.rule_count === 0
        onClicked: SettingsState.new_rule()
    }
}
