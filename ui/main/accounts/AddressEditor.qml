// One address on the accounts page: its display name with a preview of the
// sender line, its colour, how it signs in (and the repair when its
// servers refused it), its servers, its POP3 options and its removal. Every
// value shown is the stored one; each change goes to the application,
// which stores it and rebuilds the address rows.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Column {
    id: editor
    required property var page
    readonly property real column_width: page.section_width
    readonly property var row: page.open_row
    readonly property bool refused: row.needs_reconnect === true || row.sign_in_refused === true
    readonly property int kind: row.sign_in_kind
    width: column_width
    spacing: 14

    function save_name() { Accounts.save_display_name(row.id, Accounts.edited_display_name) }
    function open_repair(password_mode) {
        if (password_mode) Accounts.reauth_opened(row.id)
        else Accounts.reauth_account_index = Accounts.edited_address_index
    }
    function open_servers() {
        Accounts.editor_incoming_host = row.incoming_host
        Accounts.editor_incoming_port = row.incoming_port
        Accounts.editor_incoming_security = row.incoming_security
        Accounts.editor_outgoing_host = row.outgoing_host
        Accounts.editor_outgoing_port = row.outgoing_port
        Accounts.editor_outgoing_security = row.outgoing_security
        Accounts.editor_allow_invalid_certs = row.allow_invalid_certs
        Accounts.servers_open = true
    }

    // A row of the editor's cards: a label with an optional caption and a
    // round help toggle that unfolds its explanation under the row, and one
    // outlined button that stays 8 px from the row's top however tall the
    // label grows.
    component SectionCardRow: Item {
        id: card_row
        property string label: ""
        property string caption: ""
        property string description: ""
        property string action_text: ""
        property string action_icon: ""
        property string action_label: action_text
        property alias expanded: labels.details_open
        signal action_clicked()
        width: parent ? parent.width : 0
        implicitHeight: line.height + help.height
        Item {
            id: line
            width: parent.width
            height: Math.max(52, Math.max(labels.implicitHeight, 32) + 16)
            FieldLabel {
                id: labels
                objectName: card_row.objectName + "_label"
                x: 16
                y: 8
                width: Math.max(0, parent.width - 32 - 12 - action.width)
                height: parent.height - 16
                text: card_row.label
                hint: card_row.caption
                details: card_row.description
            }
            PushButton {
                id: action
                objectName: card_row.objectName + "_action"
                x: parent.width - 16 - width
                y: 8
                height: 32
                width: Math.max(40, Math.min(implicitWidth, parent.width - 32 - 12))
                outlined: true
                label: card_row.action_text
                icon: card_row.action_icon
                accessible_label: card_row.action_label
                caption_announced: true
                onClicked: card_row.action_clicked()
            }
        }
        DetailsText {
            id: help
            objectName: card_row.objectName + "_help"
            y: line.height
            width: parent.width
            open: card_row.expanded && card_row.description !== ""
            visible: open
            text: card_row.description
        }
    }

    // The outcome of the last test or save of the address: green for a
    // saved name or saved servers, red for anything else.
    component AddressStatusLine: HintText {
        property var status: null
        readonly property int kind: status ? status.kind : 0
        objectName: "address_status_line"
        width: editor.width
        font_size: 12.5
        color: kind === 1 || kind === 6 ? Palette.colors.save_success : Palette.colors.save_failure
        text: AccountsTexts.status_text(status)
    }

    component ReconnectNotice: Column {
        width: editor.width
        spacing: 8
        NoticeBox {
            objectName: "reconnect_notice"
            width: editor.width
            warning: true
            text: SharedTexts.needs_reconnecting_label(Language.language)
        }
        PushButton {
            objectName: "reconnect_sign_in_again"
            height: 32
            // As wide as its content, within the column while it has room,
            // and never narrower than the button lays itself out.
            width: Math.max(minimum_width, Math.min(implicitWidth, editor.width))
            kind: PushButton.Plain
            icon: "refresh"
            label: SharedTexts.sign_in_again_label(Language.language)
            caption_announced: true
            onClicked: editor.open_repair(false)
        }
    }

    component SignInMethodLine: HintText {
        objectName: "sign_in_method_line"
        width: editor.width
        text: SharedTexts.sign_in_method_label(3, Language.language)
    }

    component PasswordRow: SectionCardRow {
        objectName: "password_row"
        label: SharedTexts.password_label(Language.language)
        description: AddressEditorTexts.password_description(Language.language)
        action_text: SharedTexts.change_label(Language.language)
        action_label: SharedTexts.change_password_label(Language.language)
        onAction_clicked: editor.open_repair(false)
    }

    component ProviderSignInRow: SectionCardRow {
        objectName: "provider_row"
        readonly property string provider: SharedTexts.sign_in_method_label(editor.kind, Language.language)
        label: AccountsTexts.fill(AddressEditorTexts.provider_label(Language.language), provider)
        caption: AccountsTexts.fill(AddressEditorTexts.provider_caption(Language.language), provider)
        description: AddressEditorTexts.provider_description(Language.language)
        action_text: SharedTexts.sign_in_again_label(Language.language)
        action_icon: "refresh"
        onAction_clicked: editor.open_repair(false)
    }

    component SignInCard: SectionCard {
        width: editor.width
        Loader {
            objectName: "password_row_slot"
            active: editor.kind === 0
            visible: active
            width: parent.width
            sourceComponent: PasswordRow {}
        }
        Loader {
            objectName: "provider_row_slot"
            active: editor.kind !== 0
            visible: active
            width: parent.width
            sourceComponent: ProviderSignInRow {}
        }
    }

    component ServersRow: SectionCardRow {
        objectName: "servers_row"
        label: AddressEditorTexts.servers_label(Language.language)
        caption: editor.row.incoming_host + " · " + editor.row.outgoing_host
        action_text: SharedTexts.change_label(Language.language)
        action_icon: "chevron_right"
        action_label: AddressEditorTexts.edit_servers_label(Language.language)
        onAction_clicked: editor.open_servers()
    }

    component AppPasswordRow: SectionCardRow {
        objectName: "app_password_row"
        label: SharedTexts.app_password_label(Language.language)
        caption: AddressEditorTexts.app_password_caption(Language.language)
        description: SharedTexts.app_password_hint(Language.language)
        action_text: SharedTexts.change_label(Language.language)
        onAction_clicked: editor.open_repair(true)
    }

    component ServersCard: SectionCard {
        width: editor.width
        Loader {
            objectName: "servers_row_slot"
            active: editor.kind === 0 || editor.kind === 3
            visible: active
            width: parent.width
            sourceComponent: ServersRow {}
        }
        Loader {
            objectName: "app_password_row_slot"
            active: editor.kind === 1
            visible: active
            width: parent.width
            sourceComponent: AppPasswordRow {}
        }
    }

    // The POP3 options of the address: leave a copy of each fetched message
    // on the server and, while one is left, after how long it is deleted
    // there. Each change is saved at once; what shows is the stored row.
    component Pop3OptionsSection: Column {
        id: pop3
        property var host: null
        readonly property var edited_row: host ? host.row : AccountsTexts.empty_row
        readonly property bool leave_on_server: edited_row.pop3_leave_on_server === true
        readonly property int days: edited_row.pop3_delete_after_days
        readonly property string caption: AddressEditorTexts.pop3_leave_description(Language.language)
        readonly property string description: AddressEditorTexts.pop3_leave_details(Language.language)
        // The switch asks for the other state; the stored delay goes with it.
        function toggled(on) { Accounts.save_pop3_options(edited_row.id, on, days) }
        width: host ? host.column_width : 0
        spacing: 8
        SectionLabel { width: pop3.width; text: AddressEditorTexts.pop3_heading(Language.language) }
        SectionCard {
            width: pop3.width
            Item {
                id: leave_block
                property alias expanded: leave_label.details_open
                readonly property real line_height: Math.max(52, Math.max(leave_label.implicitHeight, 28) + 16)
                width: parent.width
                implicitHeight: line_height + leave_help.height
                FieldLabel {
                    id: leave_label
                    objectName: "pop3_leave"
                    x: 16
                    y: 8
                    width: Math.max(0, parent.width - 32 - 12 - 44)
                    height: leave_block.line_height - 16
                    text: SharedTexts.leave_copy_on_server_label(Language.language)
                    hint: pop3.caption
                    details: pop3.description
                }
                DetailsText {
                    id: leave_help
                    objectName: "pop3_leave_help"
                    open: leave_block.expanded && pop3.description !== ""
                    visible: open
                    y: leave_block.line_height
                    width: parent.width
                    text: pop3.description
                }
                ToggleSwitch {
                    objectName: "pop3_leave_switch"
                    x: parent.width - 16 - width
                    y: 8
                    checked: pop3.leave_on_server
                    enabled: !Accounts.account_test_running
                    accessible_label: SharedTexts.leave_copy_on_server_label(Language.language)
                    onToggled: function(on) { pop3.toggled(on) }
                }
            }
            Loader {
                active: pop3.leave_on_server
                visible: active
                width: parent.width
                sourceComponent: Component { DeleteAfterChoices { section: pop3 } }
            }
        }
    }
    // The removal offer: nothing is deleted at the provider; the button asks
    // for the confirmation in this block's place.
    component AddressRemovalSection: Column {
        property var host: null
        width: host ? host.column_width : 0
        spacing: 8
        HintText {
            width: parent.width
            font_size: 13
            color: Palette.colors.text_secondary
            text: AddressEditorTexts.removal_hint(Language.language)
        }
        DangerButton {
            objectName: "remove_address"
            height: 32
            width: Math.min(implicitWidth, parent.width)
            text: SharedTexts.remove_label(Language.language)
            enabled: !Accounts.account_test_running
            onClicked: if (parent.host && parent.host.page) parent.host.page.address_subpage_open = true
        }
    }
    // The inline confirmation of the removal: it closes before the removal
    // is asked for.
    component AddressRemovalConfirmation: Column {
        id: confirmation
        property var host: null
        readonly property var edited_row: host ? host.row : AccountsTexts.empty_row
        width: host ? host.column_width : 0
        spacing: 10
        NoticeBox {
            objectName: "removal_question"
            width: confirmation.width
            warning: true
            text: SharedTexts.address_removal_question(confirmation.edited_row.email, Language.language)
        }
        Row {
            spacing: 8
            height: 32
            PushButton {
                objectName: "removal_cancel"
                height: 32
                width: implicitWidth
                label: AddressEditorTexts.removal_cancel(Language.language)
                onClicked: if (confirmation.host) confirmation.host.page.address_subpage_open = false
            }
            DangerButton {
                objectName: "removal_confirm"
                height: 32
                width: implicitWidth
                text: SharedTexts.remove_label(Language.language)
                enabled: !Accounts.account_test_running
                onClicked: {
                    const id = confirmation.edited_row.id
                    if (confirmation.host) confirmation.host.page.address_subpage_open = false
                    Accounts.remove_address(id)
                }
            }
        }
    }

    // The field follows the edited name when the application changes it
    // (the stored form of a saved name).
    Connections {
        target: Accounts
        function onEdited_display_nameChanged() {
            if (name_field.text !== Accounts.edited_display_name) name_field.text = Accounts.edited_display_name
        }
    }
    SectionLabel { width: editor.width; text: AddressEditorTexts.identity_heading(Language.language) }
    Item {
        width: editor.width
        height: Math.max(name_field.implicitHeight, 32)
        TextField {
            id: name_field
            objectName: "display_name_field"
            width: parent.width - save.width - 8
            label: AddressEditorTexts.display_name_label(Language.language)
            placeholder: AddressEditorTexts.display_name_placeholder(Language.language)
            text: Accounts.edited_display_name
            enabled: !Accounts.account_test_running
            onEdited: function(t) { Accounts.edited_display_name = t }
            onAccepted: editor.save_name()
        }
        PushButton {
            id: save
            objectName: "display_name_save"
            x: parent.width - width
            y: Math.max(0, parent.height - 32)
            height: 32
            width: implicitWidth
            kind: PushButton.Primary
            label: AddressEditorTexts.save_label(Language.language)
            enabled: !Accounts.account_test_running && Accounts.edited_display_name !== editor.row.display_name
            onClicked: editor.save_name()
        }
    }
    HintText {
        objectName: "identity_hint"
        width: editor.width
        font_size: 12.5
        color: Palette.colors.text_secondary
        text: AddressEditorTexts.identity_explanation(Language.language)
              + " " + AddressEditorTexts.preview_label(Language.language) + " "
              + (Accounts.edited_display_name !== "" ? Accounts.edited_display_name + " <" + editor.row.email + ">" : editor.row.email)
    }
    Loader {
        objectName: "address_status_slot"
        active: Accounts.account_test_result.kind !== 0
        visible: active
        width: editor.width
        sourceComponent: AddressStatusLine { status: Accounts.account_test_result }
    }
    Text {
        textFormat: Text.PlainText
        width: editor.width
        text: SharedTexts.color_label(Language.language)
        font.pointSize: 12.5 * 0.75
        font.weight: Font.DemiBold
        color: Palette.colors.text_secondary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Row {
        objectName: "colour_swatches"
        spacing: 10
        height: 30
        Repeater {
            model: 6
            delegate: ColorSwatch {
                objectName: "colour_swatch_" + index
                current: editor.row.color
                account_id: editor.row.id
            }
        }
    }

    SectionLabel { width: editor.width; text: AddressEditorTexts.connection_heading(Language.language) }
    Loader {
        objectName: "reconnect_notice_slot"
        active: editor.refused
        visible: active
        width: editor.width
        sourceComponent: ReconnectNotice {}
    }
    Loader {
        objectName: "sign_in_method_slot"
        active: !editor.refused && editor.kind === 3
        visible: active
        width: editor.width
        sourceComponent: SignInMethodLine {}
    }
    Loader {
        objectName: "sign_in_card_slot"
        active: !editor.refused && editor.kind !== 3
        visible: active
        width: editor.width
        // Each row is an element of its own, so that the other kind's row
        // starts afresh, its explanation folded.
        sourceComponent: SignInCard {}
    }
    Loader {
        objectName: "servers_card_slot"
        active: editor.kind !== 2
        visible: active
        width: editor.width
        sourceComponent: ServersCard {}
    }
    Loader {
        objectName: "pop3_options_slot"
        active: editor.kind === 3
        visible: active
        width: editor.width
        sourceComponent: Component { Pop3OptionsSection { host: editor } }
    }

    SectionLabel { width: editor.width; text: AddressEditorTexts.removal_heading(Language.language) }
    Loader {
        objectName: "removal_entry_slot"
        active: !editor.page.address_subpage_open
        visible: active
        width: editor.width
        sourceComponent: Component { AddressRemovalSection { host: editor } }
    }
    Loader {
        objectName: "removal_confirmation_slot"
        active: editor.page.address_subpage_open
        visible: active
        width: editor.width
        sourceComponent: Component { AddressRemovalConfirmation { host: editor } }
    }
}
