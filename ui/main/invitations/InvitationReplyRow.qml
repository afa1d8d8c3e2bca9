// Accept, maybe and decline; the answer already given (while it is being
// changed) is the one filled with the accent. While an answer is on its
// way the buttons are dimmed and deaf; they come back with the outcome,
// sent or not.
import QtQuick
import Kelvaran.Globals as K

Row {
    id: root
    property bool busy: false
    // 0 accepted, 1 maybe, 2 declined; any other value selects none.
    property int answer: -1
    property string accept_label: ""
    property string maybe_label: ""
    property string decline_label: ""
    signal reply_chosen(int value)
    spacing: 6

    function chosen(i) { return Math.abs(root.answer - i) < 1e-6 }

    InvitationActionButton {
        objectName: "accept_button"
        selected: root.chosen(0)
        icon: "check"
        text: root.accept_label
        enabled: !root.busy
        dimmed: root.busy
        onClicked: root.reply_chosen(0)
    }
    InvitationActionButton {
        objectName: "maybe_button"
        selected: root.chosen(1)
        icon: "help_circle"
        text: root.maybe_label
        enabled: !root.busy
        dimmed: root.busy
        onClicked: root.reply_chosen(1)
    }
    InvitationActionButton {
        objectName: "decline_button"
        selected: root.chosen(2)
        icon: "close"
        text: root.decline_label
        enabled: !root.busy
        dimmed: root.busy
        onClicked: root.reply_chosen(2)
    }
}
