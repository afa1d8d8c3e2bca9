// Behind the result card's "Details": where the configuration came from,
// the two servers as they would be saved, the advice that fits, the wider
// search and the detector's own notes. Each line exists only while it
// applies; the server lines are always there.
import Kelvaran.Globals
import Kelvaran.Widgets
import QtQuick

Column {
    id: body
    objectName: "detection_details_body"
    required property var setup
    readonly property var win: setup ? setup.win : null
    readonly property int phase: Accounts.detection_phase
    readonly property bool pop3: Accounts.setup_protocol === SetupProtocol.Pop3
    readonly property string method_text: setup.autoconfig_source_label(Accounts.detection_source)
    readonly property string advice_text: setup.provider_kind_label(Accounts.detected_provider_id)
    spacing: 4

    component Note: HintText {
        font_size: 12.5
        color: Palette.colors.text_secondary
    }

    Loader {
        active: body.method_text !== ""
        visible: active
        width: body.width
        sourceComponent: Note { objectName: "detection_method_line"; text: body.method_text }
    }
    ServerLine {
        objectName: "detection_incoming_line"
        width: body.width
        label: body.pop3 ? "POP3" : "IMAP"
        value: (body.win ? body.win.setup_imap_host : "") + ":" + (body.win ? body.win.setup_imap_port : "")
        security: body.setup.security_label(body.win ? body.win.setup_imap_security : 0)
        verified: Accounts.detection_flag_b
    }
    ServerLine {
        objectName: "detection_outgoing_line"
        width: body.width
        label: "SMTP"
        value: (body.win ? body.win.setup_smtp_host : "") + ":" + (body.win ? body.win.setup_smtp_port : "")
        security: body.setup.security_label(body.win ? body.win.setup_smtp_security : 0)
        verified: Accounts.detection_flag_c
    }
    // The provider's advice only for a recognised provider that no server
    // confirmed; with an answer the servers speak for themselves.
    Loader {
        active: body.advice_text !== "" && body.phase === DetectionPhase.ProviderKnown
        visible: active
        width: body.width
        sourceComponent: Note { objectName: "detection_provider_advice"; text: body.advice_text }
    }
    Loader {
        active: body.pop3
        visible: active
        width: body.width
        sourceComponent: Note { objectName: "detection_pop3_note"; text: SharedTexts.pop3_only_note(Language.language) }
    }
    Loader {
        active: body.phase === DetectionPhase.Estimated
        visible: active
        width: body.width
        sourceComponent: Note {
            objectName: "detection_not_verified"
            text: SetupTexts.tr("Non vérifiée. Si la connexion échoue, ajustez les serveurs dans « Configuration avancée ».",
                                "Not verified. If connecting fails, adjust the servers in \"Advanced setup\".",
                                "Nicht geprüft. Wenn die Verbindung scheitert, passen Sie die Server unter „Erweiterte Einrichtung“ an.")
        }
    }
    Loader {
        active: Accounts.detection_flag
        visible: active
        width: body.width
        sourceComponent: SearchFurtherRow {}
    }
    // Sized by the link itself: a width given to the slot would stretch the
    // link, its underline and its touch area across the whole line.
    Loader {
        active: !!Accounts.detection_log && Accounts.detection_log.count > 0
        visible: active
        sourceComponent: DetectionLogToggle {}
    }
    Loader {
        objectName: "setup_detection_log_slot"
        active: Accounts.detection_log_open
        visible: active
        width: body.width
        sourceComponent: DetectionLogList {}
    }
}
