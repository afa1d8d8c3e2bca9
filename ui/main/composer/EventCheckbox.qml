// A labelled tick box (the event form's "All day"): an 18 px square and its
// label, which wraps and keeps the box centred on its height. A click
// anywhere on the box or the label, or the accessibility press, flips the
// box and reports the new state; a state set from outside reports nothing.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    property bool checked: false
    property string label: ""
    signal toggled(bool checked)
    implicitWidth: 18 + 10 + caption.implicitWidth
    implicitHeight: Math.max(18, caption.implicitHeight)
    Accessible.role: Accessible.CheckBox
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.onPressAction: root.toggle()
    Accessible.onToggleAction: root.toggle()

    function toggle() {
        root.checked = !root.checked
        root.toggled(root.checked)
    }

    // The white tick, centred in the box.
    component EventCheckboxMark: Icon {
        source: "check"
        size: 14
        tint: Palette.colors.on_accent
        Accessible.ignored: true
    }

    Rectangle {
        objectName: "event_all_day_box"
        y: (root.height - 18) / 2
        width: 18
        height: 18
        radius: 4
        color: root.checked ? Palette.colors.accent : Palette.colors.surface
        border.width: root.checked ? 0 : 1.5
        border.color: Palette.colors.border_input
        // The tick exists only while the box is checked.
        Loader {
            objectName: "check_mark_slot"
            x: 2
            y: 2
            active: root.checked
            sourceComponent: EventCheckboxMark {}
        }
    }
    Text {
        id: caption
        x: 28
        width: Math.max(0, root.width - 28)
        height: root.height
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.WordWrap
        text: root.label
        textFormat: Text.PlainText
        font.pointSize: 13.5 * 0.75
        color: Palette.colors.text_primary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.toggle()
    }
}
