// A 32 × 32 icon button of an attachment row: a 15-px icon, a hover
// background, half opacity while disabled; its label is its accessible name.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

Item {
    id: root
    property string icon: ""
    property string label: ""
    signal clicked()

    width: 32
    height: 32
    opacity: enabled ? 1 : 0.5
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: if (root.enabled) root.clicked()

    Rectangle {
        anchors.fill: parent
        radius: 4
        color: touch.containsMouse && root.enabled ? K.Palette.colors.hover_background : "transparent"
    }
    Icon {
        x: 8.5
        y: 8.5
        name: root.icon
        size: 15
        tint: root.enabled ? K.Palette.colors.text_secondary : K.Palette.colors.button_disabled_text
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        enabled: root.enabled
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
