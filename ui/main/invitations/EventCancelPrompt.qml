// The question in place of the organiser's row once he chose to cancel:
// cancel the event (2) or keep it (3). Both buttons are dimmed and deaf
// while the cancellation is on its way (`action_busy`); the question takes
// what the buttons leave of the row and is never dimmed.
import QtQuick
import Kelvaran.Globals as K

Item {
    id: root
    property bool action_busy: false
    signal event_action(int action)
    readonly property int lang: K.Language.language
    implicitHeight: 32
    height: 32

    Text {
        objectName: "invitation_cancel_question"
        width: Math.max(0, keep.x - 6 - cancel.width - 6)
        height: parent.height
        verticalAlignment: Text.AlignVCenter
        text: K.SharedTexts.cancel_event_question(root.lang)
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: K.Palette.colors.text_primary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    InvitationActionButton {
        id: cancel
        objectName: "invitation_cancel_confirm"
        x: keep.x - 6 - width
        text: K.SharedTexts.cancel_event_label(root.lang)
        icon: "calendar_x"
        destructive: true
        enabled: !root.action_busy
        dimmed: root.action_busy
        onClicked: root.event_action(2)
    }
    InvitationActionButton {
        id: keep
        objectName: "invitation_keep_event"
        x: root.width - width
        text: K.SharedTexts.keep_event_label(root.lang)
        enabled: !root.action_busy
        dimmed: root.action_busy
        onClicked: root.event_action(3)
    }
}
