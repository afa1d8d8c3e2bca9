// The editor of one sorting rule: all or any of its conditions, up to ten
// conditions, the category it moves mail to, how many received mails it
// would catch (with up to three of them), Save and Cancel. The draft is the
// application's; the editor shows it and reports each change. It holds the
// keyboard while it is open; Escape closes it as Cancel does.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

ModalScope {
    id: root
    readonly property int condition_count: SettingsState.rule_conditions ? SettingsState.rule_conditions.count : 0

    objectName: "rule_editor"
    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight
    Accessible.role: Accessible.Dialog
    Accessible.name: InboxSettingsTexts.add_rule(Language.language)
    onEscape_pressed: SettingsState.close_rule_editor()

    Column {
        id: column
        width: parent.width
        spacing: 12

        SettingsSelect {
            objectName: "rule_match_select"
            width: 260
            height: 36
            options: [InboxSettingsTexts.match_all(Language.language), InboxSettingsTexts.match_any(Language.language)]
            current_index: SettingsState.rule_match_any
            onSelected: (index) => SettingsState.rule_match_chosen(index)
        }
        Repeater {
            model: SettingsState.rule_conditions
            delegate: RuleConditionRow {
                width: root.width
                row_count: root.condition_count
            }
        }
        Loader {
            objectName: "add_condition_slot"
            active: root.condition_count < 10
            visible: active
            height: active ? 24 : 0
            sourceComponent: Item {
                width: link_text.implicitWidth
                height: 24
                Text {
                    id: link_text
                    objectName: "add_condition_link"
                    y: (24 - height) / 2
                    text: "+ " + InboxSettingsTexts.add_condition(Language.language)
                    textFormat: Text.PlainText
                    font: Fonts.font("Nunito", 12.5, 600)
                    color: Palette.colors.accent
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                MouseArea {
                    objectName: "add_condition_touch"
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: SettingsState.add_rule_condition()
                }
            }
        }
        // "Move to" at its own width, then the category select 8 px after it.
        Row {
            objectName: "rule_target_row"
            height: 36
            spacing: 8
            Text {
                objectName: "rule_move_to"
                height: 36
                verticalAlignment: Text.AlignVCenter
                text: SettingsStrings.move_to(Language.language)
                textFormat: Text.PlainText
                font: Fonts.font("Nunito", 13, 400)
                color: Palette.colors.text_secondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            SettingsSelect {
                objectName: "rule_category_select"
                width: 220
                height: 36
                options: [SettingsStrings.category_primary(Language.language),
                          SettingsStrings.category_newsletters(Language.language),
                          SettingsStrings.category_promotions(Language.language),
                          SettingsStrings.category_notifications(Language.language)]
                current_index: SettingsState.rule_category_index
                onSelected: (index) => SettingsState.rule_category_chosen(index)
            }
        }
        Loader {
            objectName: "rule_preview_slot"
            active: SettingsState.rule_rows_count >= 0
            visible: active
            width: root.width
            sourceComponent: RuleMatchPreview { width: root.width }
        }
        Row {
            spacing: 8
            SettingsChoiceChip {
                objectName: "rule_save"
                selected: SettingsState.rule_complete
                text: InboxSettingsTexts.save_rule(Language.language)
                onClicked: SettingsState.save_rule()
            }
            SettingsButton {
                objectName: "rule_cancel"
                y: 1
                width: Math.max(40, implicitWidth)
                text: SettingsStrings.cancel(Language.language)
                onClicked: SettingsState.close_rule_editor()
            }
        }
        Loader {
            objectName: "rule_incomplete_slot"
            active: !SettingsState.rule_complete
            visible: active
            width: root.width
            // One line at the form's width.
            sourceComponent: Text {
                objectName: "rule_incomplete"
                width: root.width
                text: SettingsStrings.fill_in_every_condition(Language.language)
                textFormat: Text.PlainText
                font: Fonts.font("Nunito", 12.5, 400)
                color: Palette.colors.text_muted
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
