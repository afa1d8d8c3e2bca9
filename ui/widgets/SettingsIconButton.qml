// A 32 px square button carrying one icon at the end of a settings row;
// amber while `active`, faded and inert while disabled.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property string icon: ""
    property string label: ""
    property color color: Palette.colors.text_secondary
    // The icon's tint under its other names.
    property alias icon_color: root.color
    property alias tint: root.color
    property bool active: false
    signal clicked()

    width: 32
    height: 32
    implicitWidth: 32
    implicitHeight: 32
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: if (root.enabled) root.clicked()

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: touch.containsMouse && root.enabled ? Palette.colors.hover_background : "transparent"
    }
    Icon {
        x: 8
        y: 8
        opacity: root.enabled ? 1 : 0.35
        source: root.icon
        size: 16
        tint: root.active ? Palette.colors.warning : root.color
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        enabled: root.enabled
        hoverEnabled: root.enabled
        cursorShape: root.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.clicked()
    }
}
