// The server detection is running: the first lookup, or the wider search
// started from the result's "Search further".
import Kelvaran.Globals
import Kelvaran.Widgets
import QtQuick

SetupCard {
    id: card
    objectName: "detection_progress_card"
    readonly property bool wider: Accounts.detection_phase === DetectionPhase.WiderSearch
    StatusLine {
        objectName: "detection_progress_line"
        width: card.width - 24
        icon: "hourglass"
        font_size: 12
        text: card.wider
            ? SetupTexts.tr("Recherche élargie en cours (jusqu'à 30 secondes)…",
                            "Wider search in progress (up to 30 seconds)…",
                            "Erweiterte Suche läuft (bis zu 30 Sekunden)…")
            : SetupTexts.tr("Recherche de la configuration…", "Looking up the configuration…",
                            "Konfiguration wird gesucht…")
    }
}
