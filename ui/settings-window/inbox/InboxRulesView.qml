// The rules sub-page of the inbox settings: the list of sorting rules, or
// the editor of one rule while the application holds a draft. The draft is
// the application's: leaving the page keeps an edit in progress, and the
// editor shows it again when the page comes back.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Column {
    id: root
    property string pending_rule_delete_id: ""
    // The same id under the name the rule rows also go by.
    property alias pending_delete_rule_id: root.pending_rule_delete_id

    objectName: "inbox_rules_page"
    width: parent ? parent.width : 600
    spacing: 12

    SettingsBackHeader {
        objectName: "rules_back"
        width: root.width
        height: 44
        title: SettingsStrings.rules_title(Language.language)
        onClicked: SettingsState.section_index = 0
    }
    // The rules card between an empty caption and the note on how rules
    // stand against the automatic sorting.
    Column {
        objectName: "rules_section"
        width: root.width
        SettingsSection {
            width: parent.width
        }
        SettingsCard {
            objectName: "rules_card"
            width: root.width
            clip_content: true
            // The list spans the card's whole width.
            line_inset: 0
            Loader {
                objectName: "rule_list_slot"
                active: !SettingsState.rule_editor_open
                visible: active
                width: parent.width
                sourceComponent: RuleList { page: root }
            }
            Loader {
                objectName: "rule_editor_slot"
                active: SettingsState.rule_editor_open
                visible: active
                width: parent.width
                sourceComponent: Item {
                    width: parent ? parent.width : 0
                    height: editor.implicitHeight + 32
                    RuleEditor {
                        id: editor
                        x: 16
                        y: 16
                        width: Math.max(0, parent.width - 32)
                    }
                }
            }
        }
        SettingsGroup {
            objectName: "rules_note"
            width: parent.width
            note: InboxSettingsTexts.rules_note(Language.language)
        }
    }
}
