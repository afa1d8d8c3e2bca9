// A labelled check box that keeps its own state: a click toggles `checked`,
// which the page reads or binds both ways.
import Kelvaran.Globals
import QtQuick
import "KeyPress.js" as KeyPress

Item {
    id: root
    property bool checked: false
    property string text: ""

    implicitWidth: 28 + label.implicitWidth
    implicitHeight: Math.max(24, label.implicitHeight + 3)
    Accessible.role: Accessible.CheckBox
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.onPressAction: root.checked = !root.checked
    Accessible.onToggleAction: root.checked = !root.checked

    Rectangle {
        y: 3
        width: 18
        height: 18
        radius: 4
        color: root.checked ? Palette.colors.accent : Palette.colors.surface
        border.width: root.checked ? 0 : 1.5
        border.color: Palette.colors.border_strong
        Loader {
            active: root.checked
            x: 2
            y: 2
            sourceComponent: Icon {
                source: "check"
                size: 14
                tint: Palette.colors.on_accent
            }
        }
    }
    Text {
        id: label
        x: 28
        y: 3
        width: Math.max(0, root.width - 28)
        text: root.text
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font: Fonts.font("Nunito", 13.5, 400)
        color: Palette.colors.text_primary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    MouseArea {
        width: root.width
        height: Math.max(label.implicitHeight, 24)
        cursorShape: Qt.PointingHandCursor
        onClicked: root.checked = !root.checked
    }

    // Reached by Tab, pressed by Space or Return, with the kit's ring while
    // it holds the keyboard; a click leaves the keyboard where it was.
    activeFocusOnTab: enabled
    Keys.onPressed: function(event) {
        if (!KeyPress.presses(event)) return
        event.accepted = true
        if (root.enabled) root.checked = !root.checked
    }
    property Item focus_ring: null
    onActiveFocusChanged: KeyPress.follow_focus(root, ring_component)
    Component {
        id: ring_component
        FocusRing { corner_radius: 4 }
    }
}
