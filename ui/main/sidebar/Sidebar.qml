// The dark navigation column: header with the theme and settings buttons,
// the compose button, then a scrolling column with the "Inboxes" box (all
// inboxes, groups, accounts and their entries) and the folders of the
// selected account. It keeps no data: lists come from the main window and
// the globals, actions leave through them.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Rectangle {
    id: root
    objectName: "sidebar"
    property var account_rows: null
    property var folder_rows: null
    property int selected_account_index: -1
    property int selected_folder_index: -1
    signal account_selected(int index)
    signal folder_selected(int index)
    signal add_account_requested()
    signal settings_requested()

    readonly property int lang: Language.language
    readonly property int account_count: account_rows ? account_rows.count : 0
    readonly property int group_count: InboxGroups.group_rows ? InboxGroups.group_rows.count : 0
    readonly property int folder_count: folder_rows ? folder_rows.count : 0
    readonly property bool boxes_open: MailList.sidebar_boxes_open
    readonly property bool all_inboxes_view: MailList.group_view && InboxGroups.current_group_id === ""
    readonly property real content_width: Math.max(50, width) - (scroll_bar.visible ? 14 : 0)

    width: 272
    color: Palette.colors.navigation_background

    // The flag notifies only real changes; each is stored for the next start.
    Connections {
        target: MailList
        function onSidebar_boxes_openChanged() { MailList.sidebar_boxes_changed() }
    }

    Item {
        id: header
        objectName: "sidebar_header"
        width: root.width
        height: 56
        Rectangle {
            objectName: "logo"
            x: 16
            y: 16
            width: 24
            height: 24
            radius: 6
            color: Palette.colors.accent_fixed
            Icon {
                x: 4.5
                y: 4.5
                source: "at_sign"
                size: 15
                tint: Palette.colors.on_accent
            }
        }
        Text {
            objectName: "product_name"
            textFormat: Text.PlainText
            x: 50
            width: Math.max(0, root.width - 50 - 12 - 36 - 10 - 36 - 10)
            height: 56
            text: "Kelvaran"
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            font.pointSize: 17 * 0.75
            font.weight: Font.ExtraBold
            font.letterSpacing: -0.2
            color: Palette.colors.navigation_text
        }
        SquareIconButton {
            objectName: "theme_button"
            x: root.width - 12 - 36 - 10 - 36
            y: 10
            icon: Theme.dark ? "palette" : "moon"
            icon_color: Palette.colors.navigation_icon
            hover_color: Palette.colors.navigation_hover
            accessible_label: SharedTexts.theme_label(root.lang) + SidebarTexts.theme_separator(root.lang)
                              + (Theme.dark ? SidebarTexts.theme_light_name(root.lang)
                                            : SidebarTexts.theme_dark_name(root.lang))
            // The flip shows at once; it is then kept as the theme chosen,
            // as if picked on the settings' appearance page.
            onClicked: {
                Theme.dark = !Theme.dark
                SettingsState.theme_choice_changed(Theme.dark ? 2 : 1)
            }
        }
        SquareIconButton {
            objectName: "settings_button"
            x: root.width - 12 - 36
            y: 10
            icon: "gear"
            icon_color: Palette.colors.navigation_icon
            hover_color: Palette.colors.navigation_hover
            accessible_label: SharedTexts.settings_label(root.lang)
            onClicked: root.open_settings(-1)
        }
    }

    // The settings window, on an account's page when one is given.
    function open_settings(account_index) {
        SettingsState.open_settings_page(0, 0)
        SettingsState.settings_open = true
        if (account_index >= 0) SettingsState.open_address_index = account_index
        root.settings_requested()
    }

    function close_menus() { compose_button.close_chooser() }

    ComposeButton {
        id: compose_button
        objectName: "compose_button"
        x: 12
        y: 56
        // The band's width less its 12-px margins, but never narrower than
        // the button's own minimum.
        width: Math.max(root.width - 24, Math.max(compose_button.minimum_width, 0))
        text: SidebarTexts.compose_label(root.lang)
        onClicked: Composer.compose_requested()
    }

    // Under the 56-px header and the 56-px compose band, the section list
    // scrolls with 8 px above its first row and none below its last.
    Flickable {
        id: scroll
        objectName: "sidebar_scroll"
        y: 56 + 56
        width: root.width
        height: Math.max(50, root.height - y)
        clip: true
        contentWidth: root.content_width
        contentHeight: 8 + column.height
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            objectName: "sidebar_column"
            x: 8
            y: 8
            width: Math.max(0, root.content_width - 16)

            InboxSectionHeader {
                objectName: "inboxes_header"
                width: column.width
                title: SidebarTexts.inboxes_title(root.lang)
                open: MailList.sidebar_boxes_open
                onToggled: MailList.sidebar_boxes_open = !MailList.sidebar_boxes_open
            }
            Loader {
                objectName: "all_inboxes_slot"
                active: root.account_count >= 2 && (root.boxes_open || root.all_inboxes_view)
                visible: active
                width: column.width
                sourceComponent: UnifiedInboxEntry {
                    objectName: "all_inboxes_entry"
                    width: column.width
                }
            }
            InboxGroupList {
                objectName: "group_rows"
                row_width: column.width
            }
            Loader {
                objectName: "groups_divider_slot"
                active: root.boxes_open && (root.account_count > 1 || root.group_count > 0)
                visible: active
                width: column.width
                sourceComponent: InboxSectionDivider { width: column.width }
            }
            AccountList {
                objectName: "account_rows"
                model: root.account_rows
                row_width: column.width
                selected_account_index: root.selected_account_index
                onAccount_selected: (i) => root.account_selected(i)
                onSettings_requested: (i) => root.open_settings(i)
            }
            Loader {
                objectName: "new_group_slot"
                active: root.boxes_open && root.account_count >= 1
                visible: active
                width: column.width
                sourceComponent: NewGroupEntry {
                    objectName: "new_group_entry"
                    width: column.width
                }
            }
            Loader {
                objectName: "add_account_slot"
                active: root.boxes_open
                visible: active
                width: column.width
                sourceComponent: AddAccountEntry {
                    objectName: "add_account_entry"
                    width: column.width
                    onClicked: root.add_account_requested()
                }
            }
            Loader {
                objectName: "email_addresses_slot"
                active: root.boxes_open
                visible: active
                width: column.width
                sourceComponent: EmailAddressesRow {
                    objectName: "email_addresses_entry"
                    width: column.width
                }
            }
            Loader {
                objectName: "folders_divider_slot"
                active: root.folder_count > 0
                visible: active
                width: column.width
                sourceComponent: FolderSectionDivider { width: column.width }
            }
            FolderList {
                objectName: "folder_rows"
                model: root.folder_rows
                row_width: column.width
                selected_folder_index: root.selected_folder_index
                onFolder_selected: (i) => root.folder_selected(i)
            }
        }
    }
    // Dragged, or the wheel over the list, moves the list; shown only
    // while the list is taller than its room.
    ThinScrollBar {
        id: scroll_bar
        objectName: "sidebar_scroll_bar"
        view: scroll
        x: root.width - 10
        opacity: 1
        idle_color: Palette.colors.navigation_line
        active_color: Palette.colors.navigation_icon
    }
}
