// The servers of one address: incoming and outgoing host, port and security,
// the acceptance of a certificate that does not verify, and the outcome of
// the last test and save. The fields write the `Accounts` editor values;
// the page's "Test and save" hands them to the application.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Column {
    id: form
    required property var page
    readonly property real column_width: page.section_width
    readonly property bool pop3: page.open_row.sign_in_kind === 3
    readonly property string incoming_title: pop3 ? SharedTexts.incoming_pop3_label(Language.language)
                                                  : SharedTexts.incoming_label(Language.language)
    readonly property string outgoing_title: SharedTexts.outgoing_smtp_label(Language.language)
    readonly property string certificate_details: AccountsPageTexts.certificate_details(Language.language)
    readonly property string certificate_hint: AccountsPageTexts.certificate_hint(Language.language)
    width: column_width
    spacing: 12

    component Title: Text {
        textFormat: Text.PlainText
        width: form.width
        font.pointSize: 11.5 * 0.75
        font.weight: Font.Bold
        font.letterSpacing: 0.6
        color: Palette.colors.text_muted
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    component SecurityLabel: Text {
        textFormat: Text.PlainText
        width: form.width
        text: SharedTexts.security_label(Language.language)
        font.pointSize: 12.5 * 0.75
        font.weight: Font.DemiBold
        color: Palette.colors.text_secondary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Title { text: form.incoming_title }
    Item {
        width: form.width
        height: Math.max(incoming_host.implicitHeight, incoming_port.implicitHeight)
        TextField {
            id: incoming_host
            objectName: "incoming_host_field"
            width: parent.width - 96 - 8
            label: SharedTexts.server_label(Language.language)
            accessible_label: SharedTexts.colon_join_text(form.incoming_title, SharedTexts.server_label(Language.language), Language.language)
            text: Accounts.editor_incoming_host
            enabled: !Accounts.server_test_running
            onEdited: function(t) { Accounts.editor_incoming_host = t }
            // A value set by assistive technology is not typed: it reaches
            // the edited servers from here (the same on the three other fields).
            onTextChanged: if (text !== Accounts.editor_incoming_host) Accounts.editor_incoming_host = text
        }
        TextField {
            id: incoming_port
            objectName: "incoming_port_field"
            x: parent.width - 96
            width: 96
            label: SharedTexts.port_label(Language.language)
            accessible_label: SharedTexts.colon_join_text(form.incoming_title, SharedTexts.port_label(Language.language), Language.language)
            text: Accounts.editor_incoming_port
            enabled: !Accounts.server_test_running
            onEdited: function(t) { Accounts.editor_incoming_port = t }
            onTextChanged: if (text !== Accounts.editor_incoming_port) Accounts.editor_incoming_port = text
        }
    }
    SecurityLabel {}
    SegmentedChoice {
        objectName: "incoming_security_choice"
        height: 32
        width: Math.min(implicitWidth, form.width)
        options: SharedTexts.security_choice_labels(Language.language)
        current_index: Accounts.editor_incoming_security
        accessible_label: SharedTexts.colon_join_text(form.incoming_title, SharedTexts.security_label(Language.language), Language.language)
        onSelected: function(i) { Accounts.editor_incoming_security = i }
    }
    Title { text: form.outgoing_title }
    Item {
        width: form.width
        height: Math.max(outgoing_host.implicitHeight, outgoing_port.implicitHeight)
        TextField {
            id: outgoing_host
            objectName: "outgoing_host_field"
            width: parent.width - 96 - 8
            label: SharedTexts.server_label(Language.language)
            accessible_label: SharedTexts.colon_join_text(form.outgoing_title, SharedTexts.server_label(Language.language), Language.language)
            text: Accounts.editor_outgoing_host
            enabled: !Accounts.server_test_running
            onEdited: function(t) { Accounts.editor_outgoing_host = t }
            onTextChanged: if (text !== Accounts.editor_outgoing_host) Accounts.editor_outgoing_host = text
        }
        TextField {
            id: outgoing_port
            objectName: "outgoing_port_field"
            x: parent.width - 96
            width: 96
            label: SharedTexts.port_label(Language.language)
            accessible_label: SharedTexts.colon_join_text(form.outgoing_title, SharedTexts.port_label(Language.language), Language.language)
            text: Accounts.editor_outgoing_port
            enabled: !Accounts.server_test_running
            onEdited: function(t) { Accounts.editor_outgoing_port = t }
            onTextChanged: if (text !== Accounts.editor_outgoing_port) Accounts.editor_outgoing_port = text
        }
    }
    SecurityLabel {}
    SegmentedChoice {
        objectName: "outgoing_security_choice"
        height: 32
        width: Math.min(implicitWidth, form.width)
        options: SharedTexts.security_choice_labels(Language.language)
        current_index: Accounts.editor_outgoing_security
        accessible_label: SharedTexts.colon_join_text(form.outgoing_title, SharedTexts.security_label(Language.language), Language.language)
        onSelected: function(i) { Accounts.editor_outgoing_security = i }
    }
    // The certificate option: its label with "More details", the switch,
    // and the explanation the label's toggle opens under the row.
    Column {
        objectName: "certificate_group"
        width: form.width
        GroupCaption { width: parent.width; text: "" }
        // The card holds one row: the option with its switch, and the
        // explanation the label's toggle opens under it.
        BorderedListCard {
            objectName: "certificate_card"
            width: parent.width
            rows: 1
            row_delegate: Column {
                width: parent ? parent.width : 0
                Item {
                    width: parent.width
                    height: Math.max(52, cert_label.implicitHeight + 16)
                    FieldLabel {
                        id: cert_label
                        objectName: "certificate_label"
                        x: 16
                        y: 8
                        width: parent.width - 32 - 12 - 44
                        height: parent.height - 16
                        text: SharedTexts.unverified_certificate_label(Language.language)
                        details: form.certificate_details
                        hint: form.certificate_hint
                    }
                    ToggleSwitch {
                        objectName: "certificate_switch"
                        x: parent.width - 16 - width
                        y: 8
                        checked: Accounts.editor_allow_invalid_certs
                        enabled: !Accounts.server_test_running
                        accessible_label: SharedTexts.unverified_certificate_label(Language.language)
                        onToggled: function(on) { Accounts.editor_allow_invalid_certs = on }
                    }
                }
                DetailsText {
                    objectName: "certificate_details"
                    width: parent.width
                    open: cert_label.details_open && form.certificate_details !== ""
                    text: form.certificate_details
                }
            }
        }
        GroupFootnote { width: parent.width; text: "" }
    }
    Loader {
        objectName: "server_settings_notice_slot"
        active: Accounts.server_test_result.kind !== 0
        visible: active
        width: form.width
        sourceComponent: ServerSettingsNotice { width: form.width }
    }
}
