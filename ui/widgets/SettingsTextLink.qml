// A line of accent-coloured text that acts as a link ("No account? Sign
// up"): 22 px high, as wide as its text unless its parent says otherwise.
import Kelvaran.Globals
import QtQuick
import "KeyPress.js" as KeyPress

Item {
    id: root
    property string text: ""
    signal clicked()

    implicitWidth: label.implicitWidth
    implicitHeight: 22
    Accessible.role: Accessible.Link
    Accessible.name: text
    Accessible.onPressAction: root.clicked()

    Text {
        id: label
        anchors.centerIn: parent
        text: root.text
        textFormat: Text.PlainText
        font.pixelSize: 13
        font.weight: 600
        color: Palette.colors.accent
        Accessible.ignored: true
    }
    MouseArea {
        anchors.fill: parent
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
