// A small text-only button drawn like a link: a muted 12 px text with 6 px
// on each side, underlined while the pointer is over it. The owner decides
// what a click does.
import QtQuick
import Kelvaran.Widgets
import Kelvaran.Globals as K

Item {
    id: root
    property string text: ""
    signal clicked()

    implicitWidth: label.implicitWidth + 12
    implicitHeight: 24
    width: implicitWidth
    height: 24
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: root.clicked()

    Text {
        id: label
        x: 6
        y: (24 - height) / 2
        text: root.text
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: K.Palette.colors.text_secondary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Rectangle {
        visible: touch.containsMouse
        x: 6
        y: 19
        width: label.implicitWidth
        height: 1
        color: label.color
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
        root.clicked()
    }
    Loader {
        anchors.fill: parent
        active: root.activeFocus
        sourceComponent: FocusRing { corner_radius: 8 }
    }
}
