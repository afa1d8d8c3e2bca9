// What the detection found when it did not find both servers: a line by
// phase, the detector's own notes as it wrote them, and the wider search.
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
        Loader {
            active: Accounts.detection_detail !== ""
            visible: active
            width: parent.width
            sourceComponent: HintText {
                objectName: "detection_log"
                width: parent ? parent.width : 0
                font_size: 12
                color: Palette.colors.text_secondary
                text: Accounts.detection_detail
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
