// The accounts page over the main window: the list of addresses and inbox
// groups, one address in its editor, or that address's servers form; the
// level follows the `Accounts` global alone. The page closes by clearing
// `Accounts.editor_open`.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

ModalFrame {
    id: view_root
    objectName: "accounts_view"
    name_prefix: "accounts"
    max_card_width: 520
    width: parent ? parent.width : 800
    height: parent ? parent.height : 600

    readonly property real screen_width: width
    readonly property real screen_height: height
    // The section column of every level: the card's content less 10.
    readonly property real section_width: Math.min(screen_width - 32, 520) - 50
    property bool address_subpage_open: false
    // The rows are read again as the page opens: a state that changed
    // while it was closed (a refused sign-in, an unread count) shows at once.
    Component.onCompleted: {
        Accounts.refresh_request()
        Qt.callLater(function() { view_root.first_level = view_root.level })
    }

    // Row reads follow the model's changes through this counter.
    property int rows_revision: 0
    Connections {
        target: Accounts.accounts
        ignoreUnknownSignals: true
        function onDataChanged() { view_root.rows_revision++ }
        function onModelReset() { view_root.rows_revision++ }
        function onRowsInserted() { view_root.rows_revision++ }
        function onRowsRemoved() { view_root.rows_revision++ }
    }
    readonly property int row_count: { rows_revision; return Accounts.accounts ? Accounts.accounts.count : 0 }
    readonly property bool address_open: Accounts.edited_address_index >= 0 && Accounts.edited_address_index < row_count
    readonly property var open_row: { rows_revision; return address_open ? AccountsTexts.row_at(Accounts.accounts, Accounts.edited_address_index) : AccountsTexts.empty_row }
    readonly property int level: !address_open ? 0 : Accounts.servers_open ? 2 : 1
    readonly property bool servers_changed: address_open && (
        Accounts.editor_incoming_host.toLowerCase() !== String(open_row.incoming_host).toLowerCase()
        || Accounts.editor_incoming_port !== open_row.incoming_port
        || Accounts.editor_incoming_security !== open_row.incoming_security
        || Accounts.editor_outgoing_host !== open_row.outgoing_host
        || Accounts.editor_outgoing_port !== open_row.outgoing_port
        || Accounts.editor_outgoing_security !== open_row.outgoing_security
        || Accounts.editor_allow_invalid_certs !== open_row.allow_invalid_certs)

    readonly property string heading_title: level === 0 ? SharedTexts.email_addresses_label(Language.language)
        : level === 1 ? (open_row.display_name !== "" ? open_row.display_name : open_row.email)
        : AccountsPageTexts.servers_title(Language.language)
    readonly property string heading_subtitle: level === 0 ? SharedTexts.address_count_text(row_count, Language.language)
        : level === 1 ? (open_row.display_name !== "" ? open_row.email : SharedTexts.sign_in_method_label(open_row.sign_in_kind, Language.language))
        : open_row.email
    readonly property string back_label: level === 0 ? SharedTexts.account_close_label(Language.language)
        : level === 1 ? SharedTexts.email_addresses_label(Language.language)
        : AccountsPageTexts.back_to_address(Language.language)
    readonly property string action_label: level !== 2 ? ""
        : Accounts.server_test_running ? AccountsPageTexts.testing_connection(Language.language)
        : AccountsPageTexts.test_and_save(Language.language)
    readonly property bool action_enabled: !Accounts.server_test_running && servers_changed
    title: heading_title
    subtitle: heading_subtitle
    secondary_text: back_label
    primary_text: action_label
    primary_enabled: action_enabled

    // The page's own handlers: the frame's backdrop, second and main
    // buttons are passed on to them.
    signal close_requested()
    signal back_clicked()
    signal action_clicked()
    onBackdrop_clicked: close_requested()
    onSecondary_clicked: back_clicked()
    onPrimary_clicked: action_clicked()

    // The level the page first showed, read once the values that open it
    // have all been set: Escape goes back one level towards it (the servers
    // form to its address, an address to the list it was opened from), and
    // closes the page from there (an address opened straight from the
    // settings window gives that window back).
    property int first_level: -1
    escape_step: function() {
        if (first_level < 0 || level <= first_level) return false
        back_clicked()
        const name = keyboard_on_level[level]
        if (name) Qt.callLater(function() { view_root.give_keyboard_to(name) })
        return true
    }
    // The control that last had the keyboard on each level, by name: a step
    // back gives it the keyboard again once its level is made anew (the
    // address's "Edit servers", the address's row in the list).
    property var keyboard_on_level: ({})
    Connections {
        target: view_root.Window.window
        ignoreUnknownSignals: true
        function onActiveFocusItemChanged() {
            const held = view_root.Window.activeFocusItem
            if (held && held.activeFocusOnTab === true && held.objectName !== "" && view_root.holds(held))
                view_root.keyboard_on_level[view_root.level] = held.objectName
        }
    }
    function named_inside(item, name, depth) {
        if (!item || depth > 40) return null
        if (item.objectName === name) return item
        const kids = item.children
        for (let i = 0; i < kids.length; ++i) {
            const found = view_root.named_inside(kids[i], name, depth + 1)
            if (found) return found
        }
        return null
    }
    function give_keyboard_to(name) {
        const held = view_root.Window.activeFocusItem
        // A control of the level that took the keyboard keeps it.
        if (held && held !== view_root && held.activeFocusOnTab === true) return
        const item = view_root.named_inside(view_root, name, 0)
        if (item && item.visible && item.enabled) item.forceActiveFocus()
    }

    function close() {
        Accounts.address_editor_closed()
        Accounts.servers_open = false
        address_subpage_open = false
    }
    onClose_requested: close()
    onBack_clicked: {
        if (level === 2) Accounts.servers_open = false
        else if (level === 1) { Accounts.edited_address_index = -1; address_subpage_open = false }
        else close()
    }
    onAction_clicked: {
        if (level !== 2 || !action_enabled) return
        Accounts.test_and_save_servers(open_row.id, Accounts.editor_incoming_host, Accounts.editor_incoming_port,
                                       Accounts.editor_incoming_security, Accounts.editor_outgoing_host,
                                       Accounts.editor_outgoing_port, Accounts.editor_outgoing_security,
                                       Accounts.editor_allow_invalid_certs)
    }
    Loader {
        objectName: "accounts_list_level"
        active: view_root.level === 0
        visible: active
        width: view_root.section_width
        sourceComponent: InboxGroupsSection { page: view_root }
    }
    Loader {
        objectName: "accounts_address_level"
        active: view_root.level === 1
        visible: active
        width: view_root.section_width
        sourceComponent: AddressEditor { page: view_root }
    }
    Loader {
        objectName: "accounts_servers_level"
        active: view_root.level === 2
        visible: active
        width: view_root.section_width
        sourceComponent: AddressServersForm { page: view_root }
    }
}
