// The inbox page of the settings: how the list groups mail, dark HTML mail,
// the category tabs with smart sorting, and the labels. Every control shows
// `SettingsState.prefs` and reports a change; the application stores it
// and publishes the new record, which moves the control.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Column {
    id: root
    readonly property var values: SettingsState.prefs.values ? SettingsState.prefs.values : ({})
    readonly property bool conversations: values.conversations === true
    readonly property bool show_receipts: values.showReceipts === true
    readonly property bool categories: values.inboxCategories === true
    // A switch asks for the value it is to take; the page passes it on.
    signal conversations_toggled(bool value)
    signal receipts_in_list_toggled(bool value)
    signal category_tabs_toggled(bool value)
    onConversations_toggled: (value) => SettingsState.bool_pref_changed("conversations", value)
    onReceipts_in_list_toggled: (value) => SettingsState.bool_pref_changed("showReceipts", value)
    onCategory_tabs_toggled: (value) => SettingsState.bool_pref_changed("inboxCategories", value)

    objectName: "inbox_overview_page"
    width: parent ? parent.width : 600
    spacing: 24

    Column {
        width: root.width
        SettingsSection { width: root.width; title: InboxSettingsTexts.list_caption(Language.language) }
        SettingsCard {
            objectName: "list_card"
            width: root.width
            line_inset: 0
            SettingsSwitchRow {
                objectName: "conversations_row"
                title: SettingsStrings.conversations_title(Language.language)
                help: SettingsStrings.conversations_hint(Language.language)
                switch_label: title
                checked: root.conversations
                onToggled: (on) => root.conversations_toggled(on)
            }
            Loader {
                objectName: "unread_count_slot"
                active: root.conversations
                visible: active
                width: parent.width
                sourceComponent: SettingsChoiceRow {
                    objectName: "unread_count_row"
                    divider: true
                    title: SettingsStrings.count_unread(Language.language)
                    choices: [InboxSettingsTexts.count_conversations(Language.language),
                              InboxSettingsTexts.count_messages(Language.language)]
                    current_index: root.values.unreadCount !== undefined ? root.values.unreadCount : 0
                    onChosen: (index) => SettingsState.int_pref_changed("unreadCount", index)
                }
            }
            SettingsSwitchRow {
                objectName: "receipts_in_list_row"
                divider: true
                title: SettingsStrings.read_receipts_in_list(Language.language)
                description: InboxSettingsTexts.receipts_in_list_description(Language.language)
                help: InboxSettingsTexts.receipts_in_list_help(Language.language)
                switch_label: title
                checked: root.show_receipts
                onToggled: (on) => root.receipts_in_list_toggled(on)
            }
            MailLinkRow {
                objectName: "behaviour_link"
                title: SettingsStrings.behaviour(Language.language)
                description: SettingsStrings.after_archiving_reading_swipes(Language.language)
                onClicked: SettingsState.section_index = 1
            }
            SettingsChoiceRow {
                objectName: "dark_mail_row"
                divider: true
                title: SettingsStrings.html_mail_dark_theme(Language.language)
                help: SettingsStrings.html_dark_theme_hint(Language.language)
                choices: [InboxSettingsTexts.dark_mail_automatic(Language.language),
                          InboxSettingsTexts.dark_mail_as_sent(Language.language)]
                current_index: root.values.darkMail !== undefined ? root.values.darkMail : 0
                onChosen: (index) => SettingsState.int_pref_changed("darkMail", index)
            }
        }
        SettingsGroup { width: root.width }
    }
    Column {
        width: root.width
        SettingsSection { width: root.width; title: InboxSettingsTexts.categories_caption(Language.language) }
        SettingsCard {
            objectName: "categories_card"
            width: root.width
            line_inset: 0
            SettingsSwitchRow {
                objectName: "category_tabs_row"
                title: SettingsStrings.category_tabs(Language.language)
                help: SettingsStrings.category_tabs_hint(Language.language)
                switch_label: title
                checked: root.categories
                onToggled: (on) => root.category_tabs_toggled(on)
            }
            Loader {
                objectName: "smart_sorting_slot"
                active: root.categories
                visible: active
                width: parent.width
                sourceComponent: SmartSortingBlock { width: parent ? parent.width : 0 }
            }
        }
        SettingsGroup { width: root.width }
    }
    Column {
        width: root.width
        SettingsSection { width: root.width; title: SettingsStrings.labels_title(Language.language) }
        Rectangle {
            objectName: "labels_card"
            // Never narrower than an open label editor needs.
            width: Math.max(root.width, labels.minimum_width + 32)
            // The list stands 16 px in from the card's sides and 16 px
            // inside its 1 px border above and below: the card is 34 px
            // taller than the list. Its content is cut at the card, which
            // the insets keep clear of the rounded corners.
            height: labels.height + 34
            clip: true
            radius: 12
            color: Palette.colors.surface
            border.width: 1
            border.color: Palette.colors.border_subtle
            LabelsSection {
                id: labels
                x: 16
                y: 17
                width: Math.max(0, parent.width - 32)
            }
        }
        SettingsGroup { width: root.width }
    }
}
