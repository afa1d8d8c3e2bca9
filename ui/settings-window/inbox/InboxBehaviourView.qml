// The behaviour sub-page of the inbox settings: which message opens after
// the open one is archived or deleted, and when a message counts as read.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Column {
    id: root
    readonly property var values: SettingsState.prefs.values ? SettingsState.prefs.values : ({})

    objectName: "inbox_behaviour_page"
    width: parent ? parent.width : 600
    spacing: 12

    SettingsBackHeader {
        objectName: "behaviour_back"
        width: root.width
        height: 44
        title: SettingsStrings.behaviour(Language.language)
        onClicked: SettingsState.section_index = 0
    }
    Column {
        width: root.width
        SettingsSection { width: root.width }
        SettingsCard {
            objectName: "behaviour_card"
            width: root.width
            line_inset: 0
            SettingsChoiceRow {
                objectName: "after_remove_row"
                title: SettingsStrings.after_archiving_or_deleting(Language.language)
                description: SettingsStrings.when_open_mail_goes_away(Language.language)
                help: InboxSettingsTexts.after_remove_help(Language.language)
                choices: [InboxSettingsTexts.after_remove_next(Language.language),
                          InboxSettingsTexts.after_remove_previous(Language.language),
                          InboxSettingsTexts.after_remove_list(Language.language)]
                current_index: root.values.afterRemove !== undefined ? root.values.afterRemove : 0
                onChosen: (index) => SettingsState.int_pref_changed("afterRemove", index)
            }
            SettingsChoiceRow {
                objectName: "mark_as_read_row"
                divider: true
                title: SettingsStrings.mark_as_read(Language.language)
                description: SettingsStrings.when_mail_opens(Language.language)
                help: InboxSettingsTexts.mark_as_read_help(Language.language)
                choices: [InboxSettingsTexts.mark_on_opening(Language.language),
                          InboxSettingsTexts.mark_after_delay(Language.language),
                          InboxSettingsTexts.mark_never(Language.language)]
                current_index: root.values.markAsRead !== undefined ? root.values.markAsRead : 0
                onChosen: (index) => SettingsState.int_pref_changed("markAsRead", index)
            }
        }
        SettingsGroup { width: root.width }
    }
}
