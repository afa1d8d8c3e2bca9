// The delivery pill under a sent bubble: refused or delayed with the
// state's label, delivered or relayed as the paper plane alone; a click
// unfolds or folds the delivery reports' lines of that message.
import QtQuick
import Kelvaran.Widgets
import Kelvaran.Globals as K

Item {
    id: root
    objectName: "bubble_status_pill"
    property var status
    property int status_index: 0
    readonly property int state_number: status.state === 1 ? 1 : status.state === 2 ? 2 : 3

    width: pill.width
    height: 22
    Accessible.role: Accessible.Button
    Accessible.name: status.details
    // Qt 6.4 cannot set the expanded state from QML: unfolded delivery
    // lines are reported as checked.
    Accessible.checkable: true
    Accessible.checked: !!status.show_note
    Accessible.onPressAction: K.Reader.toggle_receipt_details(root.status_index)

    DeliveryStatusPill {
        id: pill
        y: 2
        state_number: root.state_number
        label: root.status.label
        description: root.status.details
        maximum_width: 256
        compact: root.status.state >= 3
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: K.Reader.toggle_receipt_details(root.status_index)
    }

    // Reached by Tab, pressed by Space or Return, with the kit's ring while
    // it holds the keyboard; a click leaves the keyboard where it was.
    activeFocusOnTab: enabled
    Keys.onPressed: function(event) {
        if (!KeyPress.presses(event)) return
        event.accepted = true
        K.Reader.toggle_receipt_details(root.status_index)
    }
    Loader {
        anchors.fill: parent
        active: root.activeFocus
        sourceComponent: FocusRing { corner_radius: 8 }
    }
}
