// A 20-px badge of a message header: a green shield with a check mark for
// a signature, a blue padlock (kind 3) for encryption. Its accessible label
// is the summary, then " — " and the label when there is one; a click is
// reported.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

Item {
    id: root
    property int kind: 0
    property string summary: ""
    property string label: ""
    // The same two texts under the names of the badge's title and detail.
    property alias title: root.summary
    property alias detail: root.label
    property string icon: kind === 3 ? "lock" : "shield_check"
    signal clicked()

    width: 20
    height: 20
    Accessible.role: Accessible.Button
    Accessible.name: label === "" ? summary : summary + " \u2014 " + label
    Accessible.onPressAction: root.clicked()

    Rectangle {
        anchors.fill: parent
        radius: 4
        color: touch.containsMouse ? K.Palette.colors.hover_background : "transparent"
    }
    Icon {
        x: 3
        y: 3
        size: 14
        source: root.icon
        tint: root.kind === 3 ? K.Palette.colors.badge_accent_3 : K.Palette.colors.success_text
        Accessible.ignored: true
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
