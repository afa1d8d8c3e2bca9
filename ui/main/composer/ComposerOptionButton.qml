// An option button of the composer's action bar: an outline icon with an
// optional label, hover and active backgrounds and a hint bubble shown
// while the pointer is over it. A locked button is dimmed and inert.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    property string icon: ""
    property string text: ""
    property string accessible_text: ""
    property string hint: ""
    property bool active: false
    property bool locked: false
    // The label takes the accent colour while set (the read receipt's label).
    property bool accent_label: false
    signal clicked()

    readonly property bool hovered: touch.containsMouse
    readonly property real preferred_width: 10 + 15 + (label_slot.item ? 6 + label_slot.item.implicitWidth : 0) + 10

    y: 6
    width: preferred_width
    height: 32
    z: hovered ? 10 : 0
    opacity: locked ? 0.5 : 1
    Accessible.role: Accessible.Button
    Accessible.name: accessible_text
    // A hidden button is not announced either.
    Accessible.ignored: !visible
    Accessible.description: hint
    Accessible.onPressAction: if (!root.locked) root.clicked()

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: root.active ? Palette.colors.selected_background
               : (root.hovered && !root.locked) ? Palette.colors.hover_background : "transparent"
    }
    Icon {
        objectName: "option_icon"
        x: 10
        y: 8.5
        source: root.icon
        size: 15
        tint: root.active ? Palette.colors.link : Palette.colors.text_primary
        Accessible.ignored: true
    }
    // The label exists only while the button has a text (none in the
    // compact form).
    Loader {
        id: label_slot
        active: root.text !== ""
        x: 10 + 15 + 6
        height: 32
        sourceComponent: Text {
            objectName: "option_label"
            textFormat: Text.PlainText
            height: 32
            text: root.text
            verticalAlignment: Text.AlignVCenter
            font.pointSize: 13 * 0.75
            font.weight: Font.DemiBold
            color: root.accent_label ? Palette.colors.link : Palette.colors.text_primary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        enabled: !root.locked
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
    Loader {
        objectName: "hint_slot"
        active: root.hint !== "" && root.hovered
        sourceComponent: HintBubble { text: root.hint }
    }

    // Reached by Tab, pressed by Space or Return, with the kit's ring while
    // it holds the keyboard; a click leaves the keyboard where it was.
    activeFocusOnTab: enabled
    Keys.onPressed: function(event) {
        if (!KeyPress.presses(event)) return
        event.accepted = true
        if (!root.locked) root.clicked()
    }
    Loader {
        anchors.fill: parent
        active: root.activeFocus
        sourceComponent: FocusRing { corner_radius: 8 }
    }
}
