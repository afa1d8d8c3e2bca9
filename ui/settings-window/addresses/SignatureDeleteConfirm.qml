// The in-place confirmation of a signature's deletion: Cancel withdraws
// the question; Delete withdraws it and asks the application to delete.
// It holds the keyboard while it asks; Escape withdraws the question.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

ModalScope {
    id: buttons
    property var row: null
    implicitWidth: answers.implicitWidth
    implicitHeight: answers.implicitHeight
    Accessible.role: Accessible.Dialog
    Accessible.name: buttons.row ? buttons.row.question : ""
    onEscape_pressed: buttons.row.section.pending_delete_id = ""

    Row {
        id: answers
        width: parent.width
        spacing: 6

        SettingsButton {
            objectName: "signature_delete_cancel"
            width: Math.max(40, implicitWidth)
            text: SettingsStrings.cancel(Language.language)
            onClicked: buttons.row.section.pending_delete_id = ""
        }
        SettingsButton {
            objectName: "signature_delete_confirm"
            width: Math.max(40, implicitWidth)
            text: SettingsStrings.delete_signature(Language.language)
            destructive: true
            onClicked: {
                const id = buttons.row.item_id
                buttons.row.section.pending_delete_id = ""
                SettingsState.delete_signature(id)
            }
        }
    }
}
