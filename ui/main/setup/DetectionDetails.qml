// What the detection found when it did not find both servers: a line by
// phase, the detector's own notes as it wrote them behind a toggle, and
// the wider search.
import Kelvaran.Globals
import Kelvaran.Widgets
import QtQuick

SetupCard {
    id: card
    objectName: "detection_details"
    readonly property int phase: Accounts.detection_phase
    Column {
        width: parent.width
        spacing: 6
        StatusLine {
            width: parent.width
            icon: card.phase === 3 ? "alert_circle" : "help_circle"
            font_size: 12.5
            font_weight: 600
            color: Palette.colors.text_primary
            text: card.phase === 3
                ? SetupTexts.tr("Un seul serveur a répondu : vérifiez l'autre ci-dessous.",
                                "Only one server answered: check the other one below.",
                                "Nur ein Server hat geantwortet: Prüfen Sie den anderen unten.")
                : card.phase === 5
                  ? SetupTexts.tr("Fournisseur reconnu : ", "Provider recognised: ", "Anbieter erkannt: ")
                    + Accounts.detected_provider_name
                  : SetupTexts.tr("Aucun serveur n'a répondu : configuration estimée à vérifier.",
                                  "No server answered: estimated configuration to check.",
                                  "Kein Server hat geantwortet: geschätzte Konfiguration prüfen.")
        }
        // The detector's notes, as it wrote them, behind a toggle.
        LinkButton {
            objectName: "setup_detection_log_toggle"
            visible: Accounts.detection_detail !== ""
            height: visible ? 24 : 0
            font_size: 12.5
            bold: false
            expandable: true
            expanded: Accounts.detection_log_open
            text: Accounts.detection_log_open
                ? SetupTexts.tr("Masquer le détail", "Hide details", "Details ausblenden")
                : SetupTexts.tr("Voir comment ça a été détecté", "See how it was detected", "Wie wurde das erkannt?")
            onClicked: Accounts.detection_log_open = !Accounts.detection_log_open
        }
        Loader {
            objectName: "setup_detection_log_slot"
            active: Accounts.detection_log_open
            visible: active
            width: parent.width
            sourceComponent: Column {
                objectName: "detection_log"
                spacing: 2
                Repeater {
                    model: Accounts.detection_detail === "" ? [] : Accounts.detection_detail.split("\n")
                    HintText {
                        required property string modelData
                        required property int index
                        objectName: "detection_log_line_" + index
                        width: card.width - 24
                        font_size: 11
                        font_family: Fonts.mono_family
                        color: Palette.colors.text_secondary
                        text: modelData
                    }
                }
            }
        }
        LinkButton {
            objectName: "setup_search_further"
            height: 24
            font_size: 12.5
            icon: "search"
            text: SetupTexts.tr("Chercher plus loin", "Search further", "Weiter suchen")
            onClicked: Accounts.search_further()
        }
    }
}
