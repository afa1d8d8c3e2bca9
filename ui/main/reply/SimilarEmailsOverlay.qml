// The similar-messages panel over the whole reader area, created while the
// logic has it open and destroyed when it closes.
import Kelvaran.Globals
import QtQuick

Loader {
    id: root
    objectName: "similar_emails_overlay"
    active: Reader.similar_panel_open
    visible: active
    sourceComponent: SimilarEmailsPanel {
        width: root.width
        height: root.height
    }
}
