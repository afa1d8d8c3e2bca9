// A 32-px icon button with its `tooltip` under it while hovered (also its
// accessible label); drawn at half opacity and deaf to clicks when disabled.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

Item {
    id: root
    property string icon: ""
    property string tooltip: ""
    property alias tooltip_text: root.tooltip
    signal clicked()

    width: 32
    height: 32
    opacity: enabled ? 1 : 0.5
    Accessible.role: Accessible.Button
    Accessible.name: tooltip
    Accessible.onPressAction: if (root.enabled) root.clicked()

    Rectangle {
        anchors.fill: parent
        radius: 4
        color: root.enabled && touch.containsMouse ? K.Palette.colors.hover_background : "transparent"
    }
    Icon {
        x: 8.5
        y: 8.5
        size: 15
        source: root.icon
        tint: root.enabled ? K.Palette.colors.text_secondary : K.Palette.colors.text_muted
        Accessible.ignored: true
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        enabled: root.enabled
        hoverEnabled: root.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
    // Right-aligned with the button when wider than it.
    Loader {
        active: touch.containsMouse
        z: 100
        sourceComponent: Rectangle {
            objectName: "actions_tooltip"
            x: Math.min(0, 32 - width)
            y: 34
            width: tip.implicitWidth + 14
            height: 22
            radius: 4
            color: K.Palette.colors.hint_bubble
            Text {
                id: tip
                x: 7
                height: 22
                verticalAlignment: Text.AlignVCenter
                text: root.tooltip
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: K.Palette.colors.on_accent
                Accessible.ignored: true
            }
        }
    }

    // Reached by Tab, pressed by Space or Return, with the kit's ring while
    // it holds the keyboard; a click leaves the keyboard where it was.
    activeFocusOnTab: enabled
    Keys.onPressed: function(event) {
        if (!KeyPress.presses(event)) return
        event.accepted = true
        if (root.enabled) root.clicked()
    }
    Loader {
        anchors.fill: parent
        active: root.activeFocus
        sourceComponent: FocusRing { corner_radius: 4 }
    }
}
