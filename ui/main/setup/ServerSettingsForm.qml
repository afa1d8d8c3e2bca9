// The manual server settings: incoming protocol, host, port and security,
// then the same for SMTP, and the certificate permission. The values live
// on the main window; the form only edits them.
import Kelvaran.Globals
import Kelvaran.Widgets
import QtQuick

Column {
    id: form
    objectName: "server_settings_form"
    required property var setup
    spacing: 10
    readonly property var win: setup.win
    readonly property bool pop3: Accounts.setup_protocol === SetupProtocol.Pop3
    readonly property string incoming_name: pop3 ? "POP3" : "IMAP"
    readonly property bool busy: setup.account_test_running
    readonly property var security_names: [SharedTexts.ssl_tls_label(Language.language), SharedTexts.starttls_label(Language.language),
                                               SharedTexts.security_none_label(Language.language)]

    function host_label(p) { return SharedTexts.server_host_label(p, Language.language) }
    function port_label(p) { return SharedTexts.server_port_label(p, Language.language) }
    // A standard incoming port follows the protocol; a port the user typed
    // or the detection found stays as it is.
    function choose_protocol(index) {
        if (index === Accounts.setup_protocol) return
        const port = win.setup_imap_port
        const standard = pop3 ? ["995", "110"] : ["993", "143"]
        if (port === standard[0] || port === standard[1]) {
            const starttls = win.setup_imap_security === 1
            win.setup_imap_port = index === SetupProtocol.Pop3 ? (starttls ? "110" : "995") : (starttls ? "143" : "993")
        }
        Accounts.setup_protocol = index
        if (index === SetupProtocol.Pop3 && win.setup_imap_security === 2) win.setup_imap_security = 0
    }

    component Heading: Text {
        textFormat: Text.PlainText
        font.pointSize: 13 * 0.75
        font.weight: Font.Bold
        color: Palette.colors.text_primary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Heading { text: SharedTexts.setup_incoming_label(Language.language) }
    // Two pills; a choice goes to the form, and the pills follow the
    // protocol the setup holds.
    ProtocolChoice {
        id: protocol_choice
        objectName: "setup_protocol_choice"
        height: 28
        enabled: !form.busy
        selected: Accounts.setup_protocol
        Accessible.name: SetupTexts.tr("Protocole de réception", "Incoming protocol", "Eingangsprotokoll")
        onOption_chosen: (index) => form.choose_protocol(index)
    }
    Row {
        spacing: 10
        width: form.width
        TextField {
            objectName: "incoming_host_field"
            width: form.width - 90
            enabled: !form.busy
            label: form.host_label(form.incoming_name)
            placeholder: form.host_label(form.incoming_name)
            text: form.win.setup_imap_host
            onEdited: (t) => form.win.setup_imap_host = t
        }
        TextField {
            objectName: "incoming_port_field"
            width: 80
            enabled: !form.busy
            label: form.port_label(form.incoming_name)
            placeholder: SharedTexts.setup_port_label(Language.language)
            text: form.win.setup_imap_port
            onEdited: (t) => form.win.setup_imap_port = t
        }
    }
    SegmentedChoice {
        objectName: "incoming_security_choice"
        width: form.width
        height: 28
        fill_width: true
        options: form.pop3 ? form.security_names.slice(0, 2) : form.security_names
        current_index: form.win.setup_imap_security
        accessible_label: SetupTexts.tr("Sécurité de réception", "Incoming security", "Eingangssicherheit")
        onSelected: (index) => form.win.setup_imap_security = index
    }
    Heading { text: SharedTexts.outgoing_smtp_label(Language.language) }
    Row {
        spacing: 10
        width: form.width
        TextField {
            objectName: "smtp_host_field"
            width: form.width - 90
            enabled: !form.busy
            label: form.host_label("SMTP")
            placeholder: form.host_label("SMTP")
            text: form.win.setup_smtp_host
            onEdited: (t) => form.win.setup_smtp_host = t
        }
        TextField {
            objectName: "smtp_port_field"
            width: 80
            enabled: !form.busy
            label: form.port_label("SMTP")
            placeholder: SharedTexts.setup_port_label(Language.language)
            text: form.win.setup_smtp_port
            onEdited: (t) => form.win.setup_smtp_port = t
        }
    }
    SegmentedChoice {
        objectName: "smtp_security_choice"
        width: form.width
        height: 28
        fill_width: true
        options: form.security_names
        current_index: form.win.setup_smtp_security
        accessible_label: SetupTexts.tr("Sécurité d'envoi", "Outgoing security", "Ausgangssicherheit")
        onSelected: (index) => form.win.setup_smtp_security = index
    }
    SetupCheckBox {
        id: invalid_certs_box
        objectName: "allow_invalid_certs"
        width: form.width
        text: SetupTexts.tr("Accepter les certificats invalides (nom d'hôte différent, auto-signé)",
                            "Accept invalid certificates (different host name, self-signed)",
                            "Ungültige Zertifikate akzeptieren (anderer Hostname, selbstsigniert)")
        // Linked both ways: a click writes the setting, a change of the
        // setting from outside ticks or unticks the box.
        onCheckedChanged: if (Accounts.allow_invalid_certs !== checked) Accounts.allow_invalid_certs = checked
        Binding { target: invalid_certs_box; property: "checked"; value: Accounts.allow_invalid_certs }
    }
    HintText {
        width: form.width
        font_size: 12
        color: Palette.colors.text_muted
        text: SetupTexts.tr("À n'activer que pour un serveur de confiance. Seul le certificat affiché, avec son empreinte, est accepté.",
                            "Only enable this for a server you trust. Only the certificate shown, with its fingerprint, is accepted.",
                            "Nur für einen vertrauenswürdigen Server aktivieren. Nur das angezeigte Zertifikat mit seinem Fingerabdruck wird akzeptiert.")
    }
}
