// Smart sorting inside the categories card: its status (not active, the
// model's download progress, or learning), Turn on while it is off and Turn
// off while it is on, Sort again now, and the link to the rules that apply
// before it.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Column {
    id: root
    readonly property int progress: SettingsState.smart_model_progress
    readonly property bool busy: SettingsState.smart_model_busy
    readonly property bool active: SettingsState.smart_sorting_state !== SmartSortingState.Off
    readonly property string smart_sorting_help: InboxSettingsTexts.smart_sorting_help(Language.language)
    readonly property string smart_sorting_status: progress >= 0
        ? SettingsStrings.model_download_text(progress, Language.language)
        : active ? SettingsStrings.smart_sorting_hint(Language.language)
                 : InboxSettingsTexts.smart_not_active(Language.language)
    readonly property int rule_count: SettingsState.category_rules ? SettingsState.category_rules.count : 0

    objectName: "smart_sorting_block"

    Item {
        objectName: "smart_sorting_row"
        width: root.width
        height: 1 + line.height + hint.implicitHeight
        Rectangle {
            width: root.width
            height: 1
            color: Palette.colors.border_subtle
        }
        Item {
            id: line
            y: 1
            width: root.width
            height: Math.max(52, setting.implicitHeight + 16, 32 + 16)
            SettingRow {
                id: setting
                objectName: "smart_sorting_setting"
                x: 16
                y: 8
                width: Math.max(0, root.width - 32 - 12 - (turn_on.item ? turn_on.item.width : 0)
                                   - (turn_off.item ? turn_off.item.width : 0))
                height: line.height - 16
                title: SettingsStrings.smart_sorting(Language.language)
                description: root.smart_sorting_status
                help: root.smart_sorting_help
            }
            Loader {
                id: turn_on
                objectName: "smart_turn_on_slot"
                active: !root.active
                x: root.width - 16 - (item ? item.width : 0)
                y: 8
                sourceComponent: SettingsButton {
                    objectName: "smart_turn_on"
                    width: implicitWidth
                    enabled: !root.busy
                    text: InboxSettingsTexts.turn_on(Language.language)
                    onClicked: SettingsState.download_smart_model()
                }
            }
            // Turning it off deletes the model and the categories and labels
            // it gave; the user's own labels and corrections stay.
            Loader {
                id: turn_off
                objectName: "smart_turn_off_slot"
                active: root.active
                x: root.width - 16 - (item ? item.width : 0)
                y: 8
                sourceComponent: SettingsButton {
                    objectName: "smart_turn_off"
                    width: implicitWidth
                    enabled: !root.busy
                    text: InboxSettingsTexts.turn_off(Language.language)
                    onClicked: SettingsState.turn_off_smart_sorting()
                }
            }
        }
        DetailsText {
            id: hint
            y: line.y + line.height
            width: root.width
            text: root.smart_sorting_help
            shown: setting.help_open && root.smart_sorting_help !== ""
        }
    }
    Item {
        width: root.width
        height: 1 + again_line.height
        Rectangle {
            width: root.width
            height: 1
            color: Palette.colors.border_subtle
        }
        Item {
            id: again_line
            y: 1
            width: root.width
            height: 52
            SettingRow {
                x: 16
                y: 8
                width: Math.max(0, root.width - 32 - 12 - 32)
                height: again_line.height - 16
                title: InboxSettingsTexts.sort_again(Language.language)
            }
            SquareIconButton {
                objectName: "smart_sort_again"
                size: 32
                icon_size: 16
                icon_color: Palette.colors.text_secondary
                faded_when_disabled: true
                x: root.width - 16 - 32
                y: 10
                icon: "refresh"
                label: InboxSettingsTexts.sort_again_now(Language.language)
                enabled: !root.busy
                onClicked: SettingsState.reclassify_inbox()
            }
        }
    }
    MailLinkRow {
        objectName: "rules_link"
        width: root.width
        ends_card: true
        title: SettingsStrings.rules_title(Language.language)
        description: SettingsStrings.rules_hint(Language.language)
        value: String(root.rule_count)
        onClicked: SettingsState.section_index = 2
    }
}
