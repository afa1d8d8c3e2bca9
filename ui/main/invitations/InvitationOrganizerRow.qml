// The organiser's two actions on his event's card: edit it (0) and cancel
// it (1), which the card answers with its question first.
import QtQuick
import Kelvaran.Globals as K

Row {
    id: root
    signal event_action(int action)
    readonly property int lang: K.Language.language
    spacing: 6
    height: 32

    InvitationActionButton {
        objectName: "invitation_edit_button"
        text: K.SharedTexts.edit_label(root.lang)
        icon: "pencil"
        onClicked: root.event_action(0)
    }
    InvitationActionButton {
        objectName: "invitation_cancel_button"
        text: K.SharedTexts.cancel_event_label(root.lang)
        icon: "calendar_x"
        destructive: true
        onClicked: root.event_action(1)
    }
}
