// A 44 x 28 switch: accent track with the knob right while on, grey track
// with the knob left while off. It asks for the change (`toggled`); the
// shown state comes from `checked` alone, which its owner moves once the
// change is taken. While not enabled it is faded and reports nothing.
import Kelvaran.Globals
import QtQuick
import "KeyPress.js" as KeyPress

Item {
    id: sw
    property bool checked: false
    property string accessible_label: ""
    signal toggled(bool on)
    implicitWidth: 44
    implicitHeight: 28
    opacity: enabled ? 1.0 : 0.5
    Accessible.role: Accessible.CheckBox
    Accessible.name: accessible_label
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.onPressAction: if (sw.enabled) sw.toggled(!sw.checked)
    Accessible.onToggleAction: if (sw.enabled) sw.toggled(!sw.checked)

    Rectangle {
        objectName: "switch_track"
        x: 2
        y: 2
        width: 40
        height: 24
        radius: 12
        color: sw.checked ? Palette.colors.accent_fixed : Palette.colors.disabled
        Shadow {
            x: sw.checked ? 18 : 2
            y: 2
            width: 20
            height: 20
            radius: 10
            blur: 2
            color: Palette.colors.dialog_shadow
        }
        Rectangle {
            x: sw.checked ? 18 : 2
            y: 2
            width: 20
            height: 20
            radius: 10
            color: Palette.colors.on_accent
        }
    }
    MouseArea {
        anchors.fill: parent
        enabled: sw.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: sw.toggled(!sw.checked)
    }

    // Reached by Tab, pressed by Space or Return, with the kit's ring while
    // it holds the keyboard; a click leaves the keyboard where it was.
    activeFocusOnTab: enabled
    Keys.onPressed: function(event) {
        if (!KeyPress.presses(event)) return
        event.accepted = true
        if (sw.enabled) sw.toggled(!sw.checked)
    }
    property Item focus_ring: null
    onActiveFocusChanged: KeyPress.follow_focus(sw, ring_component)
    Component {
        id: ring_component
        FocusRing { corner_radius: 12 }
    }
}
