// Everything the settings window shows: the dark sidebar (close button,
// title, search field, then the navigation or the search results) and the
// main column (title row with its back buttons, the scrolling page column
// with the current page's container, the notice bar). It keeps no state:
// every value comes from the window's globals. Escape steps back one level;
// the close button and Control+comma close the window.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

FocusScope {
    id: root
    // The window root, which holds the page views other features install.
    property QtObject host: null

    readonly property bool narrow: SettingsState.narrow_layout
    readonly property bool sidebar_visible: !(narrow && SettingsState.narrow_page_shown)
    readonly property bool main_visible: !(narrow && !SettingsState.narrow_page_shown)
    // 300 wide, or wider when an entry of the navigation needs it to keep
    // its whole label beside its badge ("Appearance and language" with its
    // theme); the width stays while a search shows its results instead.
    property real navigation_need: 0
    readonly property real sidebar_width: !narrow ? Math.max(300, navigation_need)
                                                  : (SettingsState.narrow_page_shown ? 0 : width)
    // The main column takes what the sidebar leaves, up to this width: none
    // while the compact layout shows the sidebar alone.
    readonly property real main_max_width: narrow && !SettingsState.narrow_page_shown ? 0 : 100000
    readonly property real main_width: main_visible ? Math.min(Math.max(0, width - sidebar_width), main_max_width) : 0
    readonly property real side_padding: narrow ? 16 : 24
    readonly property real page_column_width: narrow ? width - 32 : Math.max(280, Math.min(720, width - sidebar_width - 48))
    readonly property real content_width: Math.max(50, main_width - 2 * side_padding)
    readonly property real sidebar_viewport_width: navigation_area.width
    readonly property var page_titles: [
        SettingsStrings.nav_email_addresses(Language.language), SettingsStrings.nav_service(Language.language),
        SettingsStrings.nav_devices(Language.language), SettingsStrings.nav_inbox(Language.language),
        SettingsStrings.nav_writing(Language.language), SettingsStrings.nav_notifications(Language.language),
        SettingsStrings.nav_contacts(Language.language), SettingsStrings.nav_appearance(Language.language),
        SettingsStrings.nav_privacy(Language.language), SettingsStrings.nav_storage(Language.language),
        SettingsStrings.nav_help(Language.language)
    ]
    readonly property string page_title: {
        const i = Math.round(SettingsState.page_index)
        return Math.abs(SettingsState.page_index - i) < 1e-6 && i >= 0 && i < page_titles.length ? page_titles[i] : ""
    }
    readonly property string toast_text: SettingsStrings.settings_notice_text(
        SettingsState.toast.kind, SettingsState.toast.text, SettingsState.toast.count, Language.language)
    readonly property bool toast_visible: toast_text !== ""
    readonly property int address_count: AccountsGlobal.accounts ? AccountsGlobal.accounts.count : 0
    readonly property bool address_open: is_page(0) && SettingsState.open_address_index >= 0

    function is_page(k) { return Math.abs(SettingsState.page_index - k) < 1e-6 }
    function section_view(count) {
        const s = Math.round(SettingsState.section_index)
        return Math.abs(SettingsState.section_index - s) < 1e-6 && s >= 0 && s < count ? s : -1
    }
    // The close operation of the close button and Control+comma: the window
    // goes, whatever is open in it; the search, the page and the open
    // address stay as they were for the next opening.
    function close_window() {
        SettingsState.window_shown = false
        SettingsState.settings_closed()
    }
    // A control that takes the keyboard outside the visible part of the
    // page or of the navigation (Tab goes on past the bottom) is scrolled
    // into sight, with 16 px around it.
    function show_focused() {
        const win = root.Window.window
        const item = win ? win.activeFocusItem : null
        for (const view of [content_area, navigation_area]) {
            let inside = false
            for (let i = item; i && !inside; i = i.parent) inside = i === view.contentItem
            if (!inside) continue
            const top = item.mapToItem(view.contentItem, 0, 0).y
            const bottom = top + item.height
            const room = Math.max(0, view.contentHeight - view.height)
            if (top < view.contentY) view.contentY = Math.max(0, top - 16)
            else if (bottom > view.contentY + view.height) view.contentY = Math.min(room, bottom - view.height + 16)
            return
        }
    }
    Connections {
        target: root.Window.window
        ignoreUnknownSignals: true
        function onActiveFocusItemChanged() { root.show_focused() }
    }
    // Escape's step back: a page the account page pushed over My account
    // (the addresses, the password change) goes back to it first; every
    // other level is the window's own.
    function escape_step() {
        if (SettingsState.search_text === "" && root.is_page(1)
                && AccountSessionGlobal.account_area_page === AccountAreaPage.SignedIn
                && ServiceAccountGlobal.account_page !== AccountPage.MyAccount) {
            ServiceAccountGlobal.open_account_page(AccountPage.MyAccount)
            return
        }
        SettingsState.escape_step()
    }
    // The keys go back to the frame: the search input lets go of the focus.
    function take_keys() {
        search_field.input_item.focus = false
        key_scope.forceActiveFocus()
    }

    Rectangle {
        anchors.fill: parent
        color: Palette.colors.window_background
    }

    FocusScope {
        id: key_scope
        objectName: "settings_key_scope"
        anchors.fill: parent
        focus: true
        Keys.onPressed: (event) => {
            if (event.text === "\u001b" || event.key === Qt.Key_Escape) {
                root.escape_step()
                event.accepted = true
            } else if ((event.modifiers & Qt.ControlModifier) && (event.text === "," || event.key === Qt.Key_Comma)) {
                root.close_window()
                event.accepted = true
            } else {
                event.accepted = false
            }
        }

        Rectangle {
            id: sidebar
            objectName: "settings_sidebar"
            visible: root.sidebar_visible
            width: root.sidebar_width
            height: root.height
            color: Palette.colors.navigation_background

            RowLayout {
                id: header
                x: 8
                width: Math.max(0, parent.width - 16)
                height: 60
                spacing: 8
                SquareIconButton {
                    objectName: "settings_close_button"
                    size: 40
                    fixed_in_layout: true
                    icon: "arrow_left"
                    icon_color: Palette.colors.navigation_text
                    hover_color: Palette.colors.navigation_hover
                    accessible_label: SettingsStrings.settings_close_label(Language.language)
                    onClicked: root.close_window()
                }
                Text {
                    objectName: "settings_window_title"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 60
                    text: SettingsStrings.settings_title(Language.language)
                    textFormat: Text.PlainText
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    font.pixelSize: 22
                    font.weight: 800
                    font.letterSpacing: -0.2
                    color: Palette.colors.navigation_text
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            SettingsSearchField {
                id: search_field
                objectName: "settings_search_field"
                x: 12
                y: 60
                width: Math.max(0, root.sidebar_width - 24)
                height: 40
                onEdited: (text) => {
                    SettingsState.search_text = text
                    SettingsState.search_changed(text)
                }
                onCleared: {
                    SettingsState.search_text = ""
                    SettingsState.search_changed("")
                    root.take_keys()
                }
            }
            Binding {
                target: search_field
                property: "text"
                value: SettingsState.search_text
            }
            Flickable {
                id: navigation_area
                objectName: "settings_navigation_area"
                y: 106
                width: parent.width
                height: Math.max(50, parent.height - 106)
                clip: true
                contentWidth: width
                contentHeight: navigation_column.implicitHeight + 16
                boundsBehavior: Flickable.StopAtBounds
                flickableDirection: Flickable.VerticalFlick
                ColumnLayout {
                    id: navigation_column
                    x: 12
                    width: Math.max(0, navigation_area.width - 24)
                    spacing: 2
                    Loader {
                        objectName: "settings_navigation_slot"
                        onStatusChanged: root.check_part(this, "navigation")
                        // The list's own width with the area's 12-px sides.
                        onImplicitWidthChanged: if (item) root.navigation_need = Math.ceil(implicitWidth) + 24
                        active: SettingsState.search_text === ""
                        visible: active
                        Layout.fillWidth: true
                        sourceComponent: SettingsNavigation {
                            page_titles: root.page_titles
                        }
                    }
                    Loader {
                        objectName: "settings_search_results_slot"
                        onStatusChanged: root.check_part(this, "search results")
                        active: SettingsState.search_text !== ""
                        visible: active
                        Layout.fillWidth: true
                        sourceComponent: SettingsSearchResults {
                            page_titles: root.page_titles
                            keys_owner: root
                        }
                    }
                }
            }
            ThinScrollBar {
                view: navigation_area
                x: navigation_area.width - 8
            }
        }

        Item {
            id: main_column
            objectName: "settings_main_column"
            x: root.sidebar_width
            width: root.main_width
            height: root.height
            visible: root.main_visible

            RowLayout {
                objectName: "settings_title_row"
                x: root.narrow ? 8 : 24
                width: root.page_column_width
                height: 64
                spacing: 8
                Loader {
                    objectName: "address_back_slot"
                    onStatusChanged: root.check_part(this, "address back button")
                    active: root.address_open
                    visible: active
                    Layout.preferredWidth: 36
                    Layout.preferredHeight: 36
                    sourceComponent: AddressBackButton {}
                }
                Loader {
                    objectName: "compact_back_slot"
                    onStatusChanged: root.check_part(this, "back button")
                    active: root.narrow && !root.address_open
                    visible: active
                    Layout.preferredWidth: 36
                    Layout.preferredHeight: 36
                    sourceComponent: CompactBackButton {}
                }
                Text {
                    objectName: "settings_page_title"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 64
                    text: root.page_title
                    textFormat: Text.PlainText
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    font.pixelSize: 26
                    font.weight: 800
                    font.letterSpacing: -0.3
                    color: Palette.colors.text_primary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            Flickable {
                id: content_area
                objectName: "settings_content_area"
                x: root.side_padding
                y: 64
                width: root.content_width
                height: Math.max(0, main_column.height - 64)
                clip: true
                contentWidth: root.page_column_width
                contentHeight: page_column.implicitHeight + 32
                boundsBehavior: Flickable.StopAtBounds
                flickableDirection: Flickable.VerticalFlick
                Column {
                    id: page_column
                    objectName: "settings_page_column"
                    width: root.page_column_width
                    spacing: 24
                    Repeater {
                        model: 11
                        delegate: Loader {
                            required property int index
                            objectName: "page_slot_" + index
                            onStatusChanged: root.check_part(this, "page container " + index)
                            width: Math.max(0, root.page_column_width - 14)
                            active: root.is_page(index)
                            visible: active
                            sourceComponent: page_container
                            readonly property int page: index
                        }
                    }
                }
            }
            ThinScrollBar {
                view: content_area
                x: content_area.x + root.page_column_width - 10
            }

            // The bar exists only while there is a sentence to show.
            Loader {
                objectName: "settings_notice"
                onStatusChanged: root.check_part(this, "notice")
                active: root.toast_visible
                visible: active
                width: Math.min(main_column.width - 48, 560)
                height: 44
                x: (main_column.width - width) / 2
                y: main_column.height - 64
                sourceComponent: SettingsNoticeToast {}
            }
        }
    }

    Component {
        id: page_container
        SettingsPageContainer {
            page: parent ? parent.page : -1
            width: parent ? parent.width : 0
            views: page_views(page)
            view_index: page === 0 ? (SettingsState.open_address_index >= 0
                                      && SettingsState.open_address_index < root.address_count ? 1 : 0)
                      : page === 3 ? root.section_view(3)
                      : page === 5 ? root.section_view(2)
                      : 0
            onOpened: root.page_opened(page)
            onView_failed: (error) => root.page_view_failed(page, error)
        }
    }

    function page_views(page) {
        const h = root.host
        if (!h) return []
        switch (page) {
        case 0: return [h.email_addresses_list_view, h.email_addresses_detail_view]
        case 1: return [h.service_account_page]
        case 2: return [h.devices_page]
        case 3: return [h.inbox_overview_view, h.inbox_behaviour_view, h.inbox_rules_view]
        case 4: return [h.writing_page]
        case 5: return [h.notification_settings_view, h.muted_conversations_view]
        case 6: return [h.contacts_page]
        case 7: return [h.appearance_page]
        case 8: return [h.privacy_page]
        case 9: return [h.storage_page]
        case 10: return [h.help_page]
        }
        return []
    }
    // A page that cannot be built stops the program, as a part of the frame
    // that cannot be built stops it at start-up.
    function page_view_failed(page, error) {
        if (root.host && root.host.logic) root.host.logic.page_view_failed(page, error)
    }
    // So does a part of the frame made on demand: an empty place would hide
    // the fault.
    function check_part(loader, part) {
        if (loader.status !== Loader.Error) return
        const component = loader.sourceComponent
        const error = component ? component.errorString().trim() : ""
        if (root.host && root.host.logic) root.host.logic.shell_part_failed(part, error !== "" ? error : part)
    }
    // The opening action of a page, once per creation of its container.
    function page_opened(page) {
        switch (page) {
        case 1: AccountSessionGlobal.account_pages_opened(); break
        case 2: AccountSessionGlobal.account_pages_opened(); DevicesGlobal.load_sync_status(); break
        case 6: SettingsState.contacts_page_opened(); break
        case 9: SettingsState.refresh_storage(); break
        case 10: SettingsState.check_service(); break
        }
    }
}
