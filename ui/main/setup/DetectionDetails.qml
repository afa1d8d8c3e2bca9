// What the detection found when it did not find both servers: a line by
// phase with a "Details" link, and behind it the details body.
import Kelvaran.Globals
import Kelvaran.Widgets
import QtQuick

SetupCard {
    id: card
    objectName: "detection_details"
    required property var setup
    readonly property int phase: Accounts.detection_phase
    readonly property bool recognised: phase === DetectionPhase.ProviderKnown
    readonly property bool estimated: phase === DetectionPhase.Estimated
    // A recognised provider in blue, an estimate in amber, one answer in green.
    readonly property int tone: recognised ? 1 : estimated ? 2 : 0
    color: recognised ? Palette.colors.detection_card_background_5
        : estimated ? Palette.colors.detection_card_background_4 : Palette.colors.detection_card_background_3
    border.color: recognised ? Palette.colors.detection_card_border_5
        : estimated ? Palette.colors.detection_card_border_4 : Palette.colors.detection_card_border_3
    Column {
        width: card.width - 24
        spacing: 6
        DetectionSummaryRow {
            id: summary_row
            width: parent.width
            tone: card.tone
            icon: card.recognised ? "sparkles" : card.estimated ? "info" : "check"
            link_label: SetupTexts.tr("Détails", "Details", "Details")
            title: card.recognised
                ? SetupTexts.tr("Fournisseur reconnu : ", "Provider recognised: ", "Anbieter erkannt: ")
                  + (Accounts.detected_provider_id === "protonbridge"
                     ? SetupTexts.tr("ProtonMail (Bridge local)", "ProtonMail (local Bridge)", "ProtonMail (lokale Bridge)")
                     : Accounts.detected_provider_name)
                : card.estimated
                  ? SetupTexts.tr("Configuration estimée", "Estimated configuration", "Geschätzte Konfiguration")
                  : SetupTexts.tr("Serveur partiellement confirmé", "Server partially confirmed",
                                  "Server teilweise bestätigt")
            onExpandedChanged: if (expanded !== Accounts.detection_details_open) Accounts.detection_details_open = expanded
        }
        // The global leads: a new address folds the body away.
        Binding {
            target: summary_row
            property: "expanded"
            value: Accounts.detection_details_open
        }
        Loader {
            objectName: "detection_details_body_slot"
            active: Accounts.detection_details_open
            visible: active
            width: parent.width
            sourceComponent: DetectionDetailsBody { setup: card.setup }
        }
    }
}
