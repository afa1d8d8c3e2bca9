// The main window: banner area above a row of navigation sidebar, message
// list and reader, and the overlays stacked above them, each created while
// its condition holds. The logic sets the properties below through its
// handle and receives the window's requests through `logic`.
import QtQuick
import QtQuick.Window
import Kelvaran.Globals as K
import Kelvaran.Sidebar as Nav
import Kelvaran.ReceivedTransfer

Window {
    id: root
    objectName: "main_window"
    required property QtObject logic

    title: "Kelvaran"
    width: 1190
    height: 700
    minimumWidth: narrow_layout ? 0 : 760
    minimumHeight: narrow_layout ? 0 : 420
    color: K.Palette.colors.window_background

    // Start-up.
    property bool database_ready: false
    property int startup_phase: 0
    property int startup_progress: -1
    property bool startup_failed: false
    property string startup_error: ""
    property bool startup_key_unreadable: false
    // The file is there but the key cannot read it: the view offers to set
    // it aside and start over on an empty cache.
    property bool startup_cache_unreadable: false

    // Models and selections set by the logic.
    property var accounts: null
    property var folders: null
    // The message list's rows: a fresh model from the list logic for every
    // folder or account shown, rewritten row by row in between.
    property var messages: null
    // The text the row selection derives from the opened row (its subject
    // as the reader names it), handed on to the reader pane as it is.
    property string selected_row_text: ""
    property int selected_account_index: -1
    property int folder_kind_index: -1
    property int selected_folder_index: -1
    property int selected_message_index: -1
    // A message of the list is open in the reader: set as a row opens,
    // cleared as it closes; Escape closes it only then.
    property bool message_open: false
    // The open message's marks and the notice under its subject, passed on
    // to the reader.
    property bool open_message_unread: false
    property bool open_message_starred: false
    property var reader_notice: null
    // The list pane's title, as its header shows it: the one-pane bar
    // names the list with it.
    readonly property string list_header_text_1: list_view.title_text
    property bool list_loading: false
    property bool has_more_messages: false
    property bool search_active: false
    property var list_notice: null
    property string search_text: ""
    // The MailList global carries a copy of the field's text, one way.
    Binding {
        target: K.MailList
        property: "search_text"
        value: root.search_text
    }
    property string search_query: ""
    // The list header: its title (the pane's own), the role and the name of
    // the folder shown, its figure and whether the figure is a lower bound.
    property string list_header_text_2: ""
    property string list_header_text_3: ""
    property int list_header_number: 0
    property bool list_header_flag: false
    property int list_pane_index: 0
    property int expired_offer_count: 0

    // Layout.
    property bool narrow_layout: false
    property int view_mode: K.ViewMode.List
    property bool dark_theme: false

    // Overlays.
    property bool toast_visible: false
    property var toast_notice: null
    property bool toast_has_action: false
    property bool confirm_dialog_open: false
    property bool add_account_open: false
    property bool settings_open: false
    property bool transfer_dialog_open: false
    property bool list_overlay_open: false

    // Account setup fields, shared with the account panel.
    property string setup_email: ""
    property string setup_password: ""
    property string setup_imap_host: ""
    property string setup_imap_port: ""
    property int setup_imap_security: 0
    property string setup_smtp_host: ""
    property string setup_smtp_port: ""
    property int setup_smtp_security: 0
    property var setup_notice: null
    property bool setup_server_form_open: false
    // The account setup is under way (set as it starts from an address or
    // tests one, cleared as it closes or succeeds), and its own guard: a
    // test and save is running.
    property bool setup_open: false
    property bool setup_busy: false
    property var accounts_notice: null
    property bool accounts_page_open: false

    // Views of other parts of the window, installed by their owners; an
    // empty slot shows nothing.
    property Component list_overlay_view: placeholder
    property Component confirm_dialog_view: placeholder
    property Component link_dialog_view: placeholder
    property Component transfer_dialog_view: placeholder
    property Component send_dialog_view: placeholder
    // The secure-transfer enabling panel of the setup's last page.
    property Component transfer_enable_view: null
    property Component address_editor_view: placeholder
    property Component sign_in_repair_view: placeholder
    property Component update_dialog_view: placeholder
    property Component group_editor_view: group_layer
    property Component tour_view: placeholder
    property Component banner_view: placeholder
    property Component shortcuts_view: placeholder
    property Component account_panel_view: null
    property Component account_panel_brand: null

    readonly property int account_count: accounts ? accounts.count : 0
    readonly property bool has_accounts: database_ready && account_count > 0
    readonly property real available_width: width
    readonly property real content_width: content.width
    readonly property bool sidebar_visible: !narrow_layout || view_mode === K.ViewMode.Sidebar
    readonly property bool list_visible: !narrow_layout || view_mode === K.ViewMode.List
    readonly property bool reader_visible: !narrow_layout || view_mode === K.ViewMode.Reader
    readonly property bool content_visible: !narrow_layout || view_mode !== K.ViewMode.Sidebar
    readonly property real reader_max_width: reader_visible ? 100000 : 0
    readonly property string toast_text: toast_notice
        ? K.StatusTexts.status_message_text(toast_notice.kind, toast_notice.text, toast_notice.detail,
                                            K.MailList.toast_count, K.MailList.toast_target, K.Language.language)
        : ""
    readonly property string startup_status_text: startup_failed
        ? tr("Impossible d'ouvrir la boîte", "Unable to open the mailbox", "Postfach kann nicht geöffnet werden")
          + "\n" + startup_error + "\n\n"
          + (startup_key_unreadable
             ? tr("Clé illisible dans le trousseau système. Vérifiez qu'il est déverrouillé, puis relancez Kelvaran.",
                  "Key unreadable in the system keyring. Check that it's unlocked, then restart Kelvaran.",
                  "Schlüssel im System-Schlüsselbund nicht lesbar. Prüfen Sie, ob er entsperrt ist, und starten Sie Kelvaran neu.")
             : startup_cache_unreadable
               ? tr("Rétablissez la clé du trousseau, ou repartez d'un cache vide.",
                    "Restore the keyring's key, or start with an empty cache.",
                    "Stellen Sie den Schlüssel im Schlüsselbund wieder her oder beginnen Sie mit einem leeren Cache.")
               : tr("Fermez Kelvaran puis relancez-le.", "Close Kelvaran and start it again.",
                    "Schließen Sie Kelvaran und starten Sie es neu."))
        : startup_phase === 1
          ? (startup_progress >= 0
             ? tr("Mise à jour de la base (", "Updating the database (", "Datenbank wird aktualisiert (")
               + startup_progress + " %)"
             : tr("Une seule fois après une mise à jour. Ne fermez pas l'appli : tout reprendrait au début.",
                  "Once after an update. Don't close the app: it would start over.",
                  "Einmalig nach einem Update. App nicht schließen: Sonst beginnt alles von vorn."))
          : startup_phase === 2
            ? tr("Finalisation…", "Finishing…", "Wird abgeschlossen…")
            : startup_phase === 3
              ? tr("Base utilisée par un autre processus d'Kelvaran, nouvel essai…",
                   "Database in use by another Kelvaran process, retrying…",
                   "Datenbank wird von einem anderen Kelvaran-Prozess verwendet, neuer Versuch…")
              : tr("Préparation de la boîte…", "Preparing your mailbox…", "Postfach wird vorbereitet…")

    // The list scrolls to a row the logic selected.
    function reveal_message(index) { list_view.reveal_row(index) }
    // The first row of a page the user asked for, at the top of the list.
    function reveal_loaded_page(index) { list_view.reveal_page(index) }
    // The keyboard to the main view, whose keys drive the list, or to the
    // list's search field.
    function focus_main_view() { focus_area.forceActiveFocus() }
    function focus_search() { list_view.focus_search() }
    // The keyboard goes back to the main view when the last dialog closes
    // and took it along (it is left with the dialog's slot), not to a field
    // hidden behind it; focus that something else holds stays. Once every
    // binding has seen the change: `modal_open` reads the same flags.
    function focus_back_after(slot) {
        Qt.callLater(() => {
            const held = root.activeFocusItem
            if (!root.modal_open && (!held || held === root.contentItem || held === slot)) root.focus_main_view()
        })
    }
    // Every menu of the window goes (the list's, the reader's, the compose
    // chooser), as when something is laid over the whole window.
    function close_popups() {
        list_view.close_menus()
        reader_view.close_menus()
        sidebar_view.close_menus()
    }

    function tr(fr, en, de) {
        const n = K.Language.language
        if (Math.abs(n - 1) < 1e-6) return en
        if (Math.abs(n - 2) < 1e-6) return de
        return fr
    }

    // Any dialog or panel that takes the keyboard away from the main view.
    readonly property bool modal_open: add_account_open || confirm_dialog_open || K.Tour.visible
        || K.Composer.composer_window_visible || K.Composer.inline_reply_mode || transfer_dialog_open
        || K.Transfer.send_panel_open || K.Transfer.received_view_open
        || K.Accounts.editor_open || K.Accounts.reauth_account_index >= 0 || K.InboxGroups.group_editor_open

    // The keys a control of the sidebar or of the reader leaves (a button
    // reached by Tab takes Space and Return only) are the main view's, as if
    // typed there; a text field's are its own.
    function pane_key_pressed(event) {
        const held = root.activeFocusItem
        if (held && held.cursorPosition !== undefined) return false
        return root.main_window_key_pressed(event.text, event.key, event.modifiers)
    }
    // Window-level keys; true when the key is taken.
    function main_window_key_pressed(text, key, modifiers) {
        const ctrl = (modifiers & Qt.ControlModifier) !== 0
        if (ctrl && (text === "," || key === Qt.Key_Comma)) {
            // Opened by the key, the settings start from their first page,
            // not from a page an earlier link asked for.
            if (!settings_open) K.SettingsState.open_settings_page(0, 0)
            settings_open = !settings_open
            return true
        }
        if (settings_open) return false
        // Control+A checks every visible row, also while the shortcuts are
        // shown: the Control keys come before the dialog's.
        const ctrl_a = ctrl && (text.toLowerCase() === "a" || text === "\u0001" || key === Qt.Key_A)
        // The shortcuts dialog: "?" opens it; while it is shown "?" and
        // Escape close it and every other key without Control is taken
        // without acting behind it. Other Control keys are left alone.
        if (K.MailList.shortcuts_open && !ctrl_a) {
            if (text === "?" || text === "\u001b" || key === Qt.Key_Escape) K.MailList.shortcuts_open = false
            return !ctrl
        }
        if (!ctrl && !modal_open && text === "?") {
            K.MailList.shortcuts_open = true
            return true
        }
        if (ctrl && !ctrl_a) return false
        if ((modifiers & Qt.AltModifier) !== 0) return false
        // A shifted character is taken as typed: "#" and "/" are shifted
        // keys on many layouts, and an upper-case letter is bound to nothing.
        // Shift with Up or Down checks one more row; other shifted keys, and
        // Shift with Escape, stay free.
        if ((modifiers & Qt.ShiftModifier) !== 0 && key !== Qt.Key_Up && key !== Qt.Key_Down
                && (text.length !== 1 || text === "\u001b" || key === Qt.Key_Escape))
            return false
        if (modal_open) return false
        if (text === "\u001b" || key === Qt.Key_Escape) {
            // Escape steps back once: a PDF viewer over the message goes
            // first, the message stays open.
            if (K.PdfViewer.pdf_viewer_open) {
                K.PdfViewer.pdf_close()
                return true
            }
            logic.shortcut("esc")
            focus_area.forceActiveFocus()
            return true
        }
        // "/": the search field takes the keyboard.
        if (!ctrl && text === "/") {
            focus_search()
            return true
        }
        return logic.list_key_pressed(text, key, modifiers)
    }

    // The filter chip's value as last reported to the logic. A change, by a
    // chip or by the logic, is reported once, from the event loop after the
    // write: the logic can set the chip back while it rebuilds the list
    // without being called again inside that write, and a value written
    // back to the one last reported reports nothing.
    property int reported_list_filter: 0
    function report_list_filter() {
        if (list_pane_index === reported_list_filter) return
        reported_list_filter = list_pane_index
        logic.list_pane_index_changed(list_pane_index)
    }
    onList_pane_indexChanged: Qt.callLater(root.report_list_filter)

    onDark_themeChanged: {
        K.Theme.dark = dark_theme
        logic.dark_theme_changed(dark_theme)
    }
    onSettings_openChanged: logic.settings_open_changed(settings_open)
    Connections {
        target: K.Theme
        function onDarkChanged() { root.dark_theme = K.Theme.dark }
    }

    Component { id: placeholder; Item {} }
    Component { id: group_layer; Nav.InboxGroupOverlay {} }

    Rectangle {
        anchors.fill: parent
        color: K.Palette.colors.window_background
    }

    Item {
        id: focus_area
        objectName: "main_focus_area"
        anchors.fill: parent
        focus: true
        // The main view takes the keyboard back by Tab and by a click on
        // a part of the window that no control takes.
        activeFocusOnTab: true
        TapHandler { onTapped: focus_area.forceActiveFocus() }
        Keys.onPressed: function(event) {
            event.accepted = root.main_window_key_pressed(event.text, event.key, event.modifiers)
        }
    }

    Column {
        anchors.fill: parent

        Loader {
            id: banner_area
            objectName: "banner_area"
            width: parent.width
            height: item ? item.implicitHeight : 0
            sourceComponent: root.banner_view
        }

        Row {
            id: main_row
            width: parent.width
            height: parent.height - banner_area.height

            Rectangle {
                id: sidebar
                objectName: "sidebar_pane"
                visible: root.sidebar_visible
                Keys.onPressed: function(event) { event.accepted = root.pane_key_pressed(event) }
                width: !root.sidebar_visible ? 0 : (root.narrow_layout ? root.available_width : 272)
                height: parent.height
                color: K.Palette.colors.navigation_background

                Nav.Sidebar {
                    id: sidebar_view
                    width: parent.width
                    height: parent.height
                    visible: root.database_ready
                    account_rows: root.accounts
                    folder_rows: root.folders
                    selected_account_index: root.selected_account_index
                    // The folder kind chosen in the all-accounts view, else
                    // the row of the one account's folder.
                    selected_folder_index: root.folder_kind_index >= 0 ? root.folder_kind_index
                                                                        : root.selected_folder_index
                    onAccount_selected: (index) => root.logic.sidebar_entry_selected(index)
                    onFolder_selected: (index) => root.logic.view_selected(index)
                    onAdd_account_requested: root.add_account_open = true
                    onSettings_requested: root.settings_open = true
                }
            }

            Item {
                id: content
                objectName: "content_cell"
                visible: root.content_visible
                width: Math.max(0, main_row.width - sidebar.width)
                height: parent.height

                Row {
                    y: root.narrow_layout ? 52 : 0
                    width: parent.width
                    height: parent.height - y
                    visible: root.has_accounts

                    Rectangle {
                        id: list_pane
                        objectName: "list_pane"
                        // Above the reader: the resize strip reaches 3 px over
                        // the reader's edge.
                        z: 1
                        visible: root.list_visible
                        width: !root.list_visible ? 0
                               : (root.narrow_layout ? root.available_width
                                  : (K.MailList.list_pane_width > 0 ? K.MailList.list_pane_width : 360))
                        height: parent.height
                        color: K.Palette.colors.surface
                        // The right border comes first: the pane, as wide as
                        // the column, draws its rows and its resize strip over
                        // it.
                        Rectangle {
                            objectName: "list_pane_border"
                            anchors.right: parent.right
                            width: 1
                            height: parent.height
                            color: K.Palette.colors.border_subtle
                        }
                        MessageListPane {
                            id: list_view
                            objectName: "message_list_pane"
                            width: parent.width
                            height: parent.height
                            messages: root.messages
                            selected_message_index: root.selected_message_index
                            list_loading: root.list_loading
                            has_more_messages: root.has_more_messages
                            search_active: root.search_active
                            shown_query: root.search_query
                            list_notice: root.list_notice
                            shown_folder_kind: root.list_header_text_2
                            shown_folder_name: root.list_header_text_3
                            header_count: root.list_header_number
                            header_count_at_least: root.list_header_flag
                            search_text: root.search_text
                            filter_index: root.list_pane_index
                            onFilter_chosen: function(segment) { root.list_pane_index = segment }
                            expired_count: root.expired_offer_count
                            onSearch_submitted: function(text) { root.logic.search_submitted(text) }
                            // The field shows the window's text and reports its
                            // edits: the text follows each before it is handled.
                            onSearch_edited: function(text) {
                                root.search_text = text
                                root.logic.search_edited(text)
                            }
                            onRefresh: root.logic.check_mail()
                            onServer_refresh: root.logic.server_refresh_requested()
                            onLoad_more: root.logic.load_more_messages()
                            onReturn_focus: focus_area.forceActiveFocus()
                            // The keys its search field leaves (Escape, the
                            // arrows) are the main view's, as if typed there.
                            Keys.onPressed: function(event) {
                                event.accepted = root.main_window_key_pressed(event.text, event.key, event.modifiers)
                            }
                        }
                    }

                    Item {
                        id: reader_pane
                        objectName: "reader_pane"
                        visible: root.reader_visible
                        Keys.onPressed: function(event) { event.accepted = root.pane_key_pressed(event) }
                        width: Math.min(root.reader_max_width, Math.max(0, parent.width - list_pane.width))
                        height: parent.height
                        // It holds what lies over the message too: a PDF
                        // viewer, the similar-messages panel, the security
                        // details.
                        ReaderPane {
                            id: reader_view
                            anchors.fill: parent
                            open_message_unread: root.open_message_unread
                            open_message_starred: root.open_message_starred
                            open_message_notice: root.reader_notice
                            selected_row_text: root.selected_row_text
                            onReader_menu_closed: focus_area.forceActiveFocus()
                            onFocus_main_view: focus_area.forceActiveFocus()
                            onSettings_requested: root.settings_open = true
                        }
                    }
                }

                Loader {
                    objectName: "startup_slot"
                    active: !root.database_ready
                    width: parent.width
                    height: parent.height
                    sourceComponent: Item {
                        StartupStatusView {
                            width: parent.width
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.startup_status_text
                            failed: root.startup_failed
                            offer_empty_cache: root.startup_failed && root.startup_cache_unreadable
                            onEmpty_cache_confirmed: root.logic.start_empty_cache()
                        }
                    }
                }

                Loader {
                    objectName: "welcome_slot"
                    active: root.database_ready && Math.abs(root.account_count) < 1e-6
                    width: parent.width
                    height: parent.height
                    sourceComponent: Item {
                        FirstAddressWelcome {
                            width: parent.width
                            anchors.verticalCenter: parent.verticalCenter
                            onAdd_clicked: root.add_account_open = true
                        }
                    }
                }

                Loader {
                    objectName: "narrow_bar_slot"
                    active: root.narrow_layout
                    width: parent.width
                    sourceComponent: NarrowNavigationBar {
                        width: content.width
                        view_mode: root.view_mode
                        list_title: root.list_header_text_1
                        // The folders are the first pane: there the button
                        // leaves them shown rather than no pane at all.
                        onBack_pressed: if (root.view_mode > K.ViewMode.Sidebar) root.view_mode = root.view_mode - 1
                    }
                }
            }
        }
    }

    // The toast lies under the composer's pieces; while the composer's own
    // notice shows, the toast stands above it, and the notice's Undo of a
    // send stays at its place.
    Loader {
        objectName: "toast_slot"
        active: root.toast_visible
        sourceComponent: ToastOverlay {
            text: root.toast_text
            has_undo: root.toast_has_action
            window_width: root.width
            window_height: root.height
            onAction_clicked: root.logic.toast_action()
        }
    }

    ComposerLayer {
        objectName: "composer_layer"
        available_width: root.width
        available_height: root.height
        compact: root.narrow_layout
    }

    Loader {
        objectName: "list_overlay_slot"
        anchors.fill: parent
        active: root.list_overlay_open
        sourceComponent: root.list_overlay_view
    }
    Loader {
        objectName: "shortcuts_dialog_slot"
        anchors.fill: parent
        active: K.MailList.shortcuts_open
        sourceComponent: root.shortcuts_view
        // The dialog holds the keyboard and leaves its keys to the window's
        // handling, which takes them all while it shows.
        Keys.onPressed: function(event) {
            event.accepted = root.main_window_key_pressed(event.text, event.key, event.modifiers)
        }
    }
    Loader {
        id: confirm_slot
        objectName: "confirm_dialog_slot"
        anchors.fill: parent
        active: root.confirm_dialog_open
        sourceComponent: root.confirm_dialog_view
    }
    // The dialog's answer goes to the logic, which closes it.
    Connections {
        target: confirm_slot.item
        ignoreUnknownSignals: true
        function onAccepted() { root.logic.confirm_accepted() }
        function onCancelled() { root.logic.confirm_cancelled() }
    }
    Loader {
        objectName: "link_dialog_slot"
        anchors.fill: parent
        active: K.LinkDialog.link_dialog_open
        sourceComponent: root.link_dialog_view
    }
    Loader {
        objectName: "transfer_dialog_slot"
        anchors.fill: parent
        active: root.transfer_dialog_open
        sourceComponent: root.transfer_dialog_view
    }
    Loader {
        objectName: "transfer_dialogs_slot"
        anchors.fill: parent
        active: K.Transfer.send_panel_open || K.Transfer.received_view_open
        sourceComponent: TransferDialogsHost {
            send_dialog: root.send_dialog_view
        }
    }
    Loader {
        id: modal_layer_slot
        objectName: "modal_layer_slot"
        anchors.fill: parent
        active: K.Accounts.editor_open || K.Accounts.reauth_account_index >= 0
                || (K.Updater.mandatory && K.Updater.update_state !== K.UpdateState.None)
                || K.InboxGroups.group_editor_open
        onActiveChanged: if (!active) root.focus_back_after(modal_layer_slot)
        sourceComponent: OverlayLayer {
            editor_open: K.Accounts.editor_open
            reauth_open: K.Accounts.reauth_account_index >= 0
            update_dialog_open: K.Updater.mandatory && K.Updater.update_state !== K.UpdateState.None
            group_editor_open: K.InboxGroups.group_editor_open
            address_editor: root.address_editor_view
            sign_in_repair: root.sign_in_repair_view
            update_dialog: root.update_dialog_view
            group_editor: root.group_editor_view
        }
    }
    // Opening a file that can start a program asks first.
    Loader {
        id: risky_open_slot
        objectName: "risky_open_slot"
        anchors.fill: parent
        active: K.Reader.risky_open_name !== ""
        onActiveChanged: if (!active) root.focus_back_after(risky_open_slot)
        sourceComponent: RiskyOpenDialog {}
    }
    Loader {
        objectName: "tour_slot"
        anchors.fill: parent
        active: K.Tour.visible
        sourceComponent: root.tour_view
    }
    Loader {
        id: account_panel_slot_host
        objectName: "account_panel_slot_host"
        anchors.fill: parent
        active: root.add_account_open
        onActiveChanged: if (!active) root.focus_back_after(account_panel_slot_host)
        sourceComponent: AccountDialogHost {
            panel: root.account_panel_view
            brand: root.account_panel_brand
            accounts_page_open: root.accounts_page_open
            onClose_requested: {
                root.add_account_open = false
                root.setup_password = ""
            }
            onSubmit_requested: root.logic.setup_test_and_save()
        }
    }
}
