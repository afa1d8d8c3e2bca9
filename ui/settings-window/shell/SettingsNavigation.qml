// The sidebar's list of the eleven settings pages under four captions,
// with live badges: the number of addresses, "Discover", the theme choice
// and the program's version.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

ColumnLayout {
    id: root
    // The page titles in page order, from the shell.
    property var page_titles: []
    readonly property int address_count: AccountsGlobal.accounts ? AccountsGlobal.accounts.count : 0

    spacing: 2

    // Caption rows carry a caption; entry rows a page, an icon and a badge.
    readonly property var rows: [
        {caption: SettingsStrings.nav_caption_accounts(Language.language)},
        {page: 0, icon: "mail", badge: address_count >= 1 ? String(address_count) : ""},
        {page: 1, icon: "sparkles", badge: SettingsStrings.nav_service_badge(Language.language)},
        {page: 2, icon: "devices", badge: ""},
        {caption: SettingsStrings.nav_caption_usage(Language.language)},
        {page: 3, icon: "inbox", badge: ""},
        {page: 4, icon: "pen_line", badge: ""},
        {page: 5, icon: "bell", badge: ""},
        {page: 6, icon: "contacts", badge: ""},
        {page: 7, icon: "palette", badge: theme_badge(SettingsState.theme_choice, Language.language)},
        {caption: SettingsStrings.nav_caption_protection(Language.language)},
        {page: 8, icon: "shield_check", badge: ""},
        {caption: SettingsStrings.nav_caption_system(Language.language)},
        {page: 9, icon: "storage", badge: "v" + SettingsState.app_version},
        {page: 10, icon: "help_circle", badge: ""}
    ]

    function theme_badge(choice, language) {
        if (Math.abs(choice - 1) < 1e-6) return SettingsStrings.theme_light(language)
        if (Math.abs(choice - 2) < 1e-6) return SettingsStrings.theme_dark(language)
        return SettingsStrings.theme_system(language)
    }

    Repeater {
        model: root.rows.length
        delegate: Loader {
            id: cell
            required property int index
            readonly property var row: root.rows[index]
            Layout.fillWidth: true
            Layout.preferredHeight: row.caption !== undefined ? 26 : 36
            Layout.minimumHeight: Layout.preferredHeight
            Layout.maximumHeight: Layout.preferredHeight
            sourceComponent: row.caption !== undefined ? caption_view : entry_view
            Component {
                id: caption_view
                SettingsNavCaption {
                    heading: cell.row.caption
                }
            }
            Component {
                id: entry_view
                SettingsNavEntry {
                    objectName: "nav_entry_" + cell.row.page
                    label: root.page_titles[cell.row.page] || ""
                    icon: cell.row.icon
                    badge: cell.row.badge
                    active: Math.abs(SettingsState.page_index - cell.row.page) < 1e-6
                    onClicked: SettingsState.go_to_settings_page(cell.row.page, 0)
                }
            }
        }
    }
}
