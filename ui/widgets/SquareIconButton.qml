// Icon-only square button; its name exists for assistive technology only.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property string icon: ""
    property string accessible_label: ""
    property real size: 36
    property real icon_size: 18
    property real corner_radius: 8
    property color icon_color: Palette.colors.text_primary
    property color hover_color: Palette.colors.hover_background
    signal clicked()

    width: size
    height: size
    Accessible.role: Accessible.Button
    Accessible.name: accessible_label
    Accessible.onPressAction: if (enabled) root.clicked()

    Rectangle {
        objectName: "square_icon_fill"
        anchors.fill: parent
        radius: root.corner_radius
        color: touch.containsMouse ? root.hover_color : "transparent"
    }
    Icon {
        x: (root.size - root.icon_size) / 2
        y: x
        source: root.icon
        size: root.icon_size
        tint: root.icon_color
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: root.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
