// A square button showing one tinted line icon; its name exists for
// assistive technology only. It keeps its size in any layout.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts

Item {
    id: root
    property real size: 36
    property string icon: ""
    property color icon_color: Palette.colors.text_primary
    property color hover_color: Palette.colors.hover_background
    property string accessible_label: ""
    // The other name of the button's accessible name.
    property alias label: root.accessible_label
    readonly property bool hovered: touch.containsMouse
    signal clicked()

    width: size
    height: size
    Layout.preferredWidth: size
    Layout.preferredHeight: size
    Layout.minimumWidth: size
    Layout.maximumWidth: size
    Layout.minimumHeight: size
    Layout.maximumHeight: size
    Accessible.role: Accessible.Button
    Accessible.name: accessible_label
    Accessible.onPressAction: if (root.enabled) root.clicked()

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: touch.containsMouse && root.enabled ? root.hover_color : "transparent"
    }
    Icon {
        x: (root.size - 18) / 2
        y: (root.size - 18) / 2
        source: root.icon
        size: 18
        tint: root.icon_color
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        enabled: root.enabled
        hoverEnabled: root.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
