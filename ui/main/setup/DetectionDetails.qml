// What the detection found when it did not find both servers: a line by
// phase with a "Details" link, and behind it where the configuration came
// from, the two servers as they would be saved, the advice that fits, the
// wider search and the detector's own notes.
import Kelvaran.Globals
import Kelvaran.Widgets
import QtQuick

SetupCard {
    id: card
    objectName: "detection_details"
    required property var setup
    readonly property int phase: Accounts.detection_phase
    readonly property var win: setup ? setup.win : null
    readonly property real body_width: width - 24
    // A recognised provider in blue, an estimate in amber, one answer in green.
    readonly property color tone: Palette.status_text_color(phase === 5 ? 1 : phase === 4 ? 2 : 0, Palette.dark)
    color: phase === 5 ? Palette.colors.detection_card_background_5
        : phase === 4 ? Palette.colors.detection_card_background_4 : Palette.colors.detection_card_background_3
    border.color: phase === 5 ? Palette.colors.detection_card_border_5
        : phase === 4 ? Palette.colors.detection_card_border_4 : Palette.colors.detection_card_border_3
    Column {
        width: parent.width
        spacing: 6
        Item {
            objectName: "detection_summary_row"
            width: parent.width
            height: Math.max(summary.height, 24)
            StatusLine {
                id: summary
                objectName: "detection_summary"
                y: (parent.height - height) / 2
                width: parent.width - details_link.implicitWidth - 8
                icon: card.phase === 5 ? "sparkles" : card.phase === 4 ? "info" : "check"
                font_size: 12.5
                font_weight: 600
                color: card.tone
                icon_color: card.tone
                text: card.phase === 5
                    ? SetupTexts.tr("Fournisseur reconnu : ", "Provider recognised: ", "Anbieter erkannt: ")
                      + (Accounts.detected_provider_id === "protonbridge"
                         ? SetupTexts.tr("ProtonMail (Bridge local)", "ProtonMail (local Bridge)", "ProtonMail (lokale Bridge)")
                         : Accounts.detected_provider_name)
                    : card.phase === 4
                      ? SetupTexts.tr("Configuration estimée", "Estimated configuration", "Geschätzte Konfiguration")
                      : SetupTexts.tr("Serveur partiellement confirmé", "Server partially confirmed",
                                      "Server teilweise bestätigt")
            }
            LinkButton {
                id: details_link
                objectName: "setup_detection_details_link"
                x: parent.width - implicitWidth
                font_size: 12.5
                bold: false
                color: card.tone
                expandable: true
                expanded: Accounts.detection_details_open
                text: SetupTexts.tr("Détails", "Details", "Details")
                onClicked: Accounts.detection_details_open = !Accounts.detection_details_open
            }
        }
        Loader {
            objectName: "detection_details_body_slot"
            active: Accounts.detection_details_open
            visible: active
            width: parent.width
            sourceComponent: Column {
                id: body
                objectName: "detection_details_body"
                width: card.body_width
                spacing: 4
                readonly property string method_text: card.setup.autoconfig_source_label(Accounts.detection_source)
                readonly property string advice_text: card.setup.provider_kind_label(Accounts.detected_provider_id)
                Loader {
                    active: body.method_text !== ""
                    visible: active
                    width: card.body_width
                    sourceComponent: HintText {
                        objectName: "detection_method_line"
                        width: card.body_width
                        font_size: 12.5
                        color: Palette.colors.text_secondary
                        text: body.method_text
                    }
                }
                SetupServerLine {
                    objectName: "detection_incoming_line"
                    width: card.body_width
                    label: Math.abs(Accounts.setup_protocol - 1) < 1e-6 ? "POP3" : "IMAP"
                    value: (card.win ? card.win.setup_imap_host : "") + ":" + (card.win ? card.win.setup_imap_port : "")
                    security: card.setup.security_label(card.win ? card.win.setup_imap_security : 0)
                    verified: Accounts.detection_flag_b
                }
                SetupServerLine {
                    objectName: "detection_outgoing_line"
                    width: card.body_width
                    label: "SMTP"
                    value: (card.win ? card.win.setup_smtp_host : "") + ":" + (card.win ? card.win.setup_smtp_port : "")
                    security: card.setup.security_label(card.win ? card.win.setup_smtp_security : 0)
                    verified: Accounts.detection_flag_c
                }
                Loader {
                    active: body.advice_text !== "" && card.phase === 5
                    visible: active
                    width: card.body_width
                    sourceComponent: HintText {
                        objectName: "detection_provider_advice"
                        width: card.body_width
                        font_size: 12.5
                        color: Palette.colors.text_secondary
                        text: body.advice_text
                    }
                }
                Loader {
                    active: Math.abs(Accounts.setup_protocol - 1) < 1e-6
                    visible: active
                    width: card.body_width
                    sourceComponent: HintText {
                        objectName: "detection_pop3_note"
                        width: card.body_width
                        font_size: 12.5
                        color: Palette.colors.text_secondary
                        text: SharedTexts.pop3_only_note(Language.language)
                    }
                }
                Loader {
                    active: card.phase === 4
                    visible: active
                    width: card.body_width
                    sourceComponent: HintText {
                        objectName: "detection_not_verified"
                        width: card.body_width
                        font_size: 12.5
                        color: Palette.colors.text_secondary
                        text: SetupTexts.tr("Non vérifiée. Si la connexion échoue, ajustez les serveurs dans « Configuration avancée ».",
                                            "Not verified. If connecting fails, adjust the servers in \"Advanced setup\".",
                                            "Nicht geprüft. Wenn die Verbindung scheitert, passen Sie die Server unter „Erweiterte Einrichtung“ an.")
                    }
                }
                Loader {
                    active: Accounts.detection_flag
                    visible: active
                    width: card.body_width
                    sourceComponent: Column {
                        objectName: "detection_search_further_part"
                        width: card.body_width
                        spacing: 2
                        LinkButton {
                            objectName: "setup_search_further"
                            height: 24
                            font_size: 12.5
                            text: SetupTexts.tr("Chercher plus loin", "Search further", "Weiter suchen")
                            onClicked: Accounts.search_further()
                        }
                        HintText {
                            width: card.body_width
                            font_size: 12
                            color: Palette.colors.text_secondary
                            text: SetupTexts.tr(" — recherche d'autres noms de serveur sous ce domaine (jusqu'à 30 s).",
                                                " — trying other server names under this domain (up to 30 s).",
                                                " — weitere Servernamen unter dieser Domain werden probiert (bis zu 30 s).")
                        }
                    }
                }
                // The detector's notes, as it wrote them, behind a toggle.
                Loader {
                    active: Accounts.detection_detail !== ""
                    visible: active
                    width: card.body_width
                    sourceComponent: LinkButton {
                        objectName: "setup_detection_log_toggle"
                        height: 24
                        font_size: 12.5
                        bold: false
                        expandable: true
                        expanded: Accounts.detection_log_open
                        text: Accounts.detection_log_open
                            ? SetupTexts.tr("Masquer le détail", "Hide details", "Details ausblenden")
                            : SetupTexts.tr("Voir comment ça a été détecté", "See how it was detected", "Wie wurde das erkannt?")
                        onClicked: Accounts.detection_log_open = !Accounts.detection_log_open
                    }
                }
                Loader {
                    objectName: "setup_detection_log_slot"
                    active: Accounts.detection_log_open
                    visible: active
                    width: card.body_width
                    sourceComponent: Column {
                        objectName: "detection_log"
                        spacing: 2
                        Repeater {
                            model: Accounts.detection_detail === "" ? [] : Accounts.detection_detail.split("\n")
                            HintText {
                                required property string modelData
                                required property int index
                                objectName: "detection_log_line_" + index
                                width: card.body_width
                                font_size: 11
                                font_family: Fonts.mono_family
                                color: Palette.colors.text_secondary
                                text: modelData
                            }
                        }
                    }
                }
            }
        }
    }
}
