// The user's sorting rules, one line each with its summary, Edit and
// Delete (asked inline), and the line that starts a new rule.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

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
        // The muted text keeps its own 16 px side and 12 px top and bottom
        // insets: the cell is the text's height plus 24.
        sourceComponent: SettingsMutedText {
            width: root.width
            height: implicitHeight
            text: InboxSettingsTexts.no_rules(Language.language)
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
        text: InboxSettingsTexts.add_rule(Language.language)
        no_divider: root.rule_count === 0
        // The last line of the rules card, which spans the card's whole
        // width: its fill rounds with the card's 12 px corners.
        bottom_radius: 12
        onClicked: SettingsState.new_rule()
    }
}
