// The "Inboxes" title with its chevron; a click asks to open or close the
// box. `open` only follows its owner's flag, so that a change the owner makes
// after a click still turns the chevron.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    property bool open: true
    property string title: ""
    // The header's width, given by the section list.
    property alias header_width: root.width
    signal toggled()

    height: 36
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.checkable: true
    Accessible.checked: open
    Accessible.onPressAction: root.toggled()

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: touch.containsMouse ? Palette.colors.navigation_hover : "transparent"
    }
    Row {
        x: 10
        height: 36
        spacing: 6
        Icon {
            objectName: "chevron"
            y: 11
            size: 14
            source: root.open ? "chevron_down" : "chevron_right"
            tint: Palette.colors.navigation_icon
        }
        Text {
            textFormat: Text.PlainText
            height: 36
            text: root.title
            verticalAlignment: Text.AlignVCenter
            font.pointSize: 11.5 * 0.75
            font.weight: Font.Bold
            font.letterSpacing: 0.7
            color: Palette.colors.navigation_icon
            Accessible.ignored: true
        }
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.toggled()
    }

    // Reached by Tab, pressed by Space or Return, with the kit's ring while
    // it holds the keyboard; a click leaves the keyboard where it was.
    activeFocusOnTab: enabled
    Keys.onPressed: function(event) {
        if (!KeyPress.presses(event)) return
        event.accepted = true
        root.toggled()
    }
    Loader {
        anchors.fill: parent
        active: root.activeFocus
        sourceComponent: FocusRing { corner_radius: 8 }
    }
}
