// Shows or hides the detector's own notes.
import Kelvaran.Globals
import Kelvaran.Widgets
import QtQuick

LinkButton {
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
