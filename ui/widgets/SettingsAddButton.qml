// The add line at the end of a settings list: a divider, then a plus and a
// label in the accent colour on a 52 px line that lights up under the
// pointer.
import Kelvaran.Globals
import QtQuick
import "KeyPress.js" as KeyPress

Item {
    id: root
    property string text: ""
    // The same text under the name the settings pages also give it.
    property alias label: root.text
    property bool hide_divider: false
    // The other name of the hidden line.
    property alias no_divider: root.hide_divider
    // The radius of the two lower corners of the hover fill: the line that
    // ends a rounded card rounds its fill with the card's inner corners.
    property real bottom_radius: 0
    signal clicked()

    implicitWidth: 240
    implicitHeight: 52
    height: 52
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: root.clicked()

    Item {
        objectName: "add_button_hover"
        anchors.fill: parent
        visible: touch.containsMouse
        Rectangle {
            anchors.fill: parent
            radius: root.bottom_radius
            color: Palette.colors.hover_background
        }
        Rectangle {
            width: parent.width
            height: Math.max(0, parent.height - root.bottom_radius)
            color: Palette.colors.hover_background
        }
    }
    Rectangle {
        width: root.width
        height: root.hide_divider ? 0 : 1
        color: Palette.colors.border_subtle
    }
    Item {
        id: line
        y: root.hide_divider ? 0 : 1
        width: root.width
        height: root.hide_divider ? 52 : 51
        clip: true
        Icon {
            objectName: "add_button_icon"
            x: 16
            y: Math.max(line.height - 17, 0) / 2
            source: "plus"
            size: 17
            tint: Palette.colors.accent
        }
        Text {
            objectName: "add_button_label"
            x: 43
            width: Math.max(0, line.width - 43)
            height: line.height
            verticalAlignment: Text.AlignVCenter
            text: root.text
            textFormat: Text.PlainText
            font: Fonts.font("Nunito", 14.5, 500)
            color: Palette.colors.accent
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }

    // Reached by Tab, pressed by Space or Return, with the kit's ring while
    // it holds the keyboard; a click leaves the keyboard where it was.
    activeFocusOnTab: enabled
    Keys.onPressed: function(event) {
        if (!KeyPress.presses(event)) return
        event.accepted = true
        if (root.enabled) root.clicked()
    }
    property Item focus_ring: null
    onActiveFocusChanged: KeyPress.follow_focus(root, ring_component)
    Component {
        id: ring_component
        FocusRing { corner_radius: 4 }
    }
}
