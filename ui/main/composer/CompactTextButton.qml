// A flat button of one short word (the Cc and Bcc toggles) with a longer
// accessible label.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    property string button_text: ""
    property string accessible_text: ""
    signal clicked()

    width: label.implicitWidth + 8
    height: 24
    Accessible.role: Accessible.Button
    Accessible.name: accessible_text
    // A hidden button is not announced either.
    Accessible.ignored: !visible
    Accessible.onPressAction: root.clicked()

    Rectangle {
        anchors.fill: parent
        radius: 4
        color: touch.containsMouse ? Palette.colors.hover_background : "transparent"
    }
    Text {
        id: label
        textFormat: Text.PlainText
        x: (root.width - width) / 2
        y: (24 - height) / 2
        text: root.button_text
        font.pointSize: 11 * 0.75
        color: touch.containsMouse ? Palette.colors.link : Palette.colors.text_secondary
        Accessible.role: Accessible.StaticText
        Accessible.name: root.button_text
        Accessible.ignored: !root.visible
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
        sourceComponent: FocusRing { corner_radius: 4 }
    }
}
