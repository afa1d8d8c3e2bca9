// Accept, maybe and decline. While an answer is on its way the buttons are
// disabled and say so; they come back with the outcome, sent or not.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

Row {
    id: root
    property bool busy: false
    property string accept_label: ""
    property string maybe_label: ""
    property string decline_label: ""
    signal answer(int value)
    spacing: 6

    PushButton {
        objectName: "accept_button"
        kind: PushButton.Primary
        icon: "check"
        label: root.accept_label
        enabled: !root.busy
        onClicked: root.answer(0)
    }
    PushButton {
        objectName: "maybe_button"
        icon: "help_circle"
        label: root.maybe_label
        enabled: !root.busy
        onClicked: root.answer(1)
    }
    PushButton {
        objectName: "decline_button"
        icon: "close"
        label: root.decline_label
        enabled: !root.busy
        onClicked: root.answer(2)
    }
}
