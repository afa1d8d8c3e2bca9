// The message list of the list pane: the rows of the main window's
// `messages` model, 81 px each, created only while visible, with the
// load-more entry below them while a further page can be fetched. Row
// requests go to the list handlers through the `MailList` global.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Item {
    id: root
    property var messages: null
    property int selected_message_index: -1
    property bool list_loading: false
    property bool has_more_messages: false
    property bool search_active: false
    property string shown_query: ""
    property alias search_text: search_row.search_text
    property var list_notice: null
    property string shown_folder_kind: ""
    property string shown_folder_name: ""
    property int header_count: 0
    property bool header_count_at_least: false
    // The filter tab shown; a click on a tab sets it and reports the choice.
    property int filter_index: 0
    property int expired_count: 0
    signal load_more()
    signal filter_chosen(int segment)
    signal return_focus()
    signal refresh()
    // The list pulled down past its first row and let go: the shown
    // folder is read again from its server.
    signal server_refresh()
    signal search_submitted(string text)
    signal search_edited(string text)

    readonly property real lang: Language.language
    readonly property bool english: Math.abs(lang - 1) < 1e-6
    readonly property bool german: Math.abs(lang - 2) < 1e-6
    // What the list shows: the search, the inbox category, the group or
    // all inboxes, else the folder. The category is the one the shown rows
    // are narrowed to (written by the list handlers with each rebuild), not
    // the highlighted category row, which narrows nothing outside an inbox
    // or in a search: the title and the empty line name the same list.
    readonly property string title_text: {
        if (shown_query !== "") {
            if (english) return "Search: \"" + shown_query + "\""
            if (german) return "Suche: \u201E" + shown_query + "\u201C"
            return "Recherche : \u00AB " + shown_query + " \u00BB"
        }
        if (MailList.shown_category !== "") return SharedTexts.smart_category_label(MailList.shown_category, lang)
        if (MailList.group_view && shown_folder_kind === "")
            return InboxGroups.current_group_id !== "" ? InboxGroups.current_group_name
                                                       : SharedTexts.all_inboxes_label(lang)
        return SharedTexts.folder_display_name(shown_folder_kind, shown_folder_name, lang)
    }
    // The figure beside the title: the conversations found, else the
    // unread messages ("≥ " while the figure is a lower bound).
    readonly property string count_text: {
        const n = header_count
        if (shown_query !== "") {
            // Search results are grouped by conversation, one row each: the
            // header counts the rows, as each row counts its messages found.
            if (english) return n + (n === 1 ? " conversation" : " conversations")
            if (german) return n + (n === 1 ? " Unterhaltung" : " Unterhaltungen")
            return n + (n <= 1 ? " conversation" : " conversations")
        }
        if (n < 1) return ""
        const prefix = header_count_at_least ? "\u2265 " : ""
        if (english) return prefix + n + " unread"
        if (german) return prefix + n + " ungelesen"
        return prefix + n + (n === 1 ? " non lu" : " non lus")
    }

    readonly property bool has_notice: list_notice !== null && list_notice !== undefined && list_notice.kind !== 0
    readonly property int row_count: messages ? messages.count : 0
    readonly property string empty_text: {
        const lang = Language.language
        if (search_active) return SharedTexts.list_no_results_text(lang)
        if (MailList.group_view && MailList.no_folder_of_kind) return SharedTexts.list_no_folder_of_kind_text(lang)
        if (MailList.shown_category !== "") return SharedTexts.list_empty_category_text(lang)
        if (MailList.unread_only) return SharedTexts.list_no_unread_text(lang)
        return SharedTexts.list_no_messages_text(lang)
    }

    readonly property real list_width: Math.max(50, width)
    // The list menu's page and place, inside the pane: never left of it,
    // never closer than 8 px to its right edge.
    property int menu_kind: 0
    property real menu_x: 0
    property real menu_y: 0
    // The keyboard goes to the search field ("/").
    function focus_search() { search_row.focus_search() }
    // Scrolls the least that shows the row whole (a row chosen by key or by
    // the program may lie outside the view).
    function reveal_row(index) {
        if (index >= 0 && index < list_view.count) list_view.positionViewAtIndex(index, ListView.Contain)
    }
    // Scrolls the row to the top of the view, as far as the list goes: the
    // start of a page just loaded at the user's request.
    function reveal_page(index) {
        if (index >= 0 && index < list_view.count) list_view.positionViewAtIndex(index, ListView.Beginning)
    }

    // Opens the list menu on a page (0 a row's actions, 2 the labels, 3 the
    // destination folders, 4 the label filter) at a place in the window;
    // a menu still open goes first, so there is one at a time.
    function show_list_menu(kind, x, y) {
        const origin = root.mapToItem(null, 0, 0)
        list_menu_open = false
        menu_kind = kind
        menu_x = Math.min(root.width - 8, Math.max(0, x - origin.x))
        menu_y = y - origin.y
        list_menu_open = true
    }
    // The open menu: true from show_list_menu until it closes.
    property bool list_menu_open: false
    // The menu's close: taken once, so that a second close does nothing;
    // the keys go back to the list.
    function close_list_menu() {
        if (!list_menu_open) return
        list_menu_open = false
        root.return_focus()
    }
    // Once the menu is gone the list hears of it, after the choice that
    // closed it has gone out.
    function menu_closed() {
        if (!list_menu_open) MailList.row_menu_closed()
    }
    onList_menu_openChanged: if (!list_menu_open) Qt.callLater(root.menu_closed)
    // The menu goes, as a press outside would close it.
    function close_menus() { list_menu_open = false }
    Loader {
        id: list_menu
        objectName: "list_menu_slot"
        active: root.list_menu_open
        parent: root.Window.window ? root.Window.window.contentItem : root
        anchors.fill: parent
        z: 1000
        sourceComponent: ListMenuWindow {
            readonly property point origin: root.mapToItem(null, 0, 0)
            menu_x: origin.x + root.menu_x
            menu_y: origin.y + root.menu_y
            // The page shown is the list's menu page, also after the row
            // actions turn to another page.
            page: root.menu_kind
            onPageChanged: root.menu_kind = page
            onClose: root.close_list_menu()
        }
    }
    readonly property alias list: list_view

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Loader {
            objectName: "selection_bar_slot"
            active: MailList.selection_count > 0
            Layout.fillWidth: true
            Layout.preferredHeight: active ? 84 : 0
            sourceComponent: SelectionBar {
                objectName: "selection_bar"
                total: root.row_count
                onMenu_wanted: function(kind, x, y) { root.show_list_menu(kind, x, y) }
            }
        }
        ListSearchRow {
            id: search_row
            Layout.fillWidth: true
            Layout.preferredHeight: MailList.selection_count > 0 ? 0 : 54
            busy: root.list_loading
            onSearch_submitted: function(text) { root.search_submitted(text) }
            onSearch_edited: function(text) { root.search_edited(text) }
            onCheck_mail: root.refresh()
        }
        // The header exists only while no row is checked: the selection
        // bar takes its place.
        Loader {
            objectName: "list_header_slot"
            active: MailList.selection_count === 0
            visible: active
            Layout.fillWidth: true
            Layout.preferredHeight: 36
            sourceComponent: ListHeader {
                objectName: "list_header"
                title_text: root.title_text
                count_text: root.count_text
            }
        }
        // Like the header, the chips exist only while no row is checked;
        // the chosen chip is the pane's `filter_index` and so survives.
        Loader {
            objectName: "list_filter_bar_slot"
            active: MailList.selection_count === 0
            visible: active
            Layout.fillWidth: true
            Layout.preferredHeight: active ? 38 : 0
            sourceComponent: ListFilterBar {
                search_active: root.search_active
                expired_count: root.expired_count
                filter_segment: root.filter_index
                onChosen: function(segment) { root.filter_chosen(segment) }
                onLabel_chip_clicked: function(x, y) { root.show_list_menu(4, x, y + 28) }
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Palette.colors.border_subtle
        }
        // The notice strip exists only while a notice is posted.
        Loader {
            objectName: "list_notice_slot"
            active: root.has_notice
            visible: active
            Layout.fillWidth: true
            Layout.preferredHeight: active && item ? item.implicitHeight : 0
            sourceComponent: ListNoticeLine {
                objectName: "list_notice_line"
                notice: root.list_notice
            }
        }
        Loader {
            id: expired_bar
            active: root.filter_index === 2 && root.expired_count >= 1
                    && MailList.expired_offer_action >= 1 && !root.search_active
            Layout.fillWidth: true
            Layout.preferredHeight: active && item ? item.implicitHeight : 0
            sourceComponent: ExpiredOffersBar {
                objectName: "expired_offers_bar"
                count: root.expired_count
                action: MailList.expired_offer_action
            }
        }
        // After one message was filed under a category: the same for all
        // mail from its sender, until the list changes.
        Loader {
            objectName: "sender_rule_offer_slot"
            active: MailList.sender_rule_offer && MailList.sender_rule_sender !== ""
            visible: active
            Layout.fillWidth: true
            Layout.preferredHeight: active && item ? item.implicitHeight : 0
            sourceComponent: SenderRuleOfferBar {
                objectName: "sender_rule_offer_bar"
                sender: MailList.sender_rule_sender
            }
        }
        // Under the expired offers' view, a second line closes the band
        // of the bar (drawn also while the bar itself is absent). Its 1-px
        // cell stays in every view, so the rows do not move when the
        // filter changes.
        Item {
            objectName: "expired_view_line_cell"
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            Rectangle {
                objectName: "expired_view_line"
                visible: root.filter_index === 2
                anchors.fill: parent
                color: Palette.colors.border_subtle
            }
        }
        // While it shows, the empty list's line stretches over the height
        // the other rows leave, beside the list view, which keeps its 50 px:
        // why the list is empty once nothing loads, "Searching…" while a
        // search runs (a folder that loads shows neither).
        Loader {
            id: empty_message
            active: root.row_count === 0 && !root.has_notice && (!root.list_loading || root.search_active)
            visible: active
            Layout.fillWidth: true
            Layout.fillHeight: active
            Layout.minimumHeight: active && item ? item.implicitHeight : 0
            Layout.preferredHeight: active && item ? item.implicitHeight : 0
            sourceComponent: root.list_loading ? searching_message : why_empty_message
        }
        Component {
            id: why_empty_message
            ListEmptyMessage {
                objectName: "list_empty_message"
                text: root.empty_text
            }
        }
        Component {
            id: searching_message
            ListSearchingMessage { objectName: "list_searching_message" }
        }

        ListView {
            id: list_view
            objectName: "message_list_view"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 50
            Layout.minimumWidth: 50
            clip: true
            model: root.messages
            // Only a drag goes past the first row (a pull that asks the
            // server); the wheel and a flick stop at the ends.
            boundsBehavior: Flickable.DragOverBounds
            readonly property real pull_distance: 64
            onDraggingVerticallyChanged: if (!draggingVertically && verticalOvershoot <= -pull_distance) root.server_refresh()
            reuseItems: false
            // Only the rows that meet the visible part exist; one scrolled
            // out is dropped and made again from the model when it returns.
            cacheBuffer: 0
            Accessible.role: Accessible.List
            delegate: MessageListRow {
                required property int index
                required property var model
                row: model.row
                selected: index === root.selected_message_index
                row_width: root.list_width
                onClicked: function(toggle, range) {
                    root.return_focus()
                    MailList.row_clicked(index, toggle, range)
                }
                onCheck_toggled: {
                    root.return_focus()
                    MailList.row_check_toggled(index)
                }
                onContext_menu_requested: function(position) {
                    MailList.row_menu_requested(index)
                    root.show_list_menu(0, position.x, position.y)
                }
            }
        }

        // The footer exists only while a further page can be fetched.
        Loader {
            objectName: "load_more_slot"
            active: root.has_more_messages
            visible: active
            Layout.fillWidth: true
            Layout.preferredHeight: active ? 48 : 0
            sourceComponent: LoadMoreEntry {
                objectName: "load_more_entry"
                loading: root.list_loading
                onLoad_more: root.load_more()
            }
        }
    }

    // The list's scroll bar, at its right edge while the rows are taller
    // than the list.
    ThinScrollBar {
        objectName: "message_list_scroll_bar"
        view: list_view
        x: list_view.x + list_view.width - 10
        z: 1
    }

    // The right edge drags the pane's width, kept between 280 and 640. The
    // strip stands 3 px on each side of the pane's edge, over the border the
    // window draws under the pane's last pixel.
    MouseArea {
        id: resize
        objectName: "list_resize_handle"
        x: root.width - 3
        width: 6
        height: root.height
        hoverEnabled: true
        cursorShape: Qt.SizeHorCursor
        opacity: 0.55
        property real press_x: 0
        property real press_width: 0
        onPressed: function(mouse) {
            press_x = resize.mapToItem(null, mouse.x, 0).x
            press_width = root.width
        }
        onPositionChanged: function(mouse) {
            if (!pressed) return
            const x = resize.mapToItem(null, mouse.x, 0).x
            MailList.list_pane_width = Math.max(280, Math.min(640, press_width + x - press_x))
        }
        // The width reached is kept for the next start.
        onReleased: MailList.list_pane_width_committed(MailList.list_pane_width > 0 ? MailList.list_pane_width
                                                                                  : press_width)
        Rectangle {
            anchors.fill: parent
            color: resize.containsMouse || resize.pressed ? Palette.colors.accent : "transparent"
        }
    }
}
