// Icon-only square button; its name exists for assistive technology only.
// It takes size × size, also as its implicit size. With `fixed_in_layout` a
// layout gives it exactly `size`, neither more nor less. While `active` the
// icon is in the warning amber whatever its tint; with `faded_when_disabled`
// a disabled button shows its icon at 35 %.
import Kelvaran.Globals
import QtQuick
import "KeyPress.js" as KeyPress
import QtQuick.Layouts

Item {
    id: root
    property string icon: ""
    property string accessible_label: ""
    // The other name of the button's accessible name.
    property alias label: root.accessible_label
    property real size: 36
    property real icon_size: 18
    property real corner_radius: 8
    property color icon_color: Palette.colors.text_primary
    // The icon's tint under its other name.
    property alias color: root.icon_color
    property color hover_color: Palette.colors.hover_background
    property bool fixed_in_layout: false
    property bool active: false
    property bool faded_when_disabled: false
    readonly property bool hovered: touch.containsMouse
    signal clicked()

    width: size
    height: size
    implicitWidth: size
    implicitHeight: size
    Layout.preferredWidth: fixed_in_layout ? size : -1
    Layout.preferredHeight: fixed_in_layout ? size : -1
    Layout.minimumWidth: fixed_in_layout ? size : 0
    Layout.maximumWidth: fixed_in_layout ? size : Number.POSITIVE_INFINITY
    Layout.minimumHeight: fixed_in_layout ? size : 0
    Layout.maximumHeight: fixed_in_layout ? size : Number.POSITIVE_INFINITY
    Accessible.role: Accessible.Button
    Accessible.name: accessible_label
    Accessible.onPressAction: if (enabled) root.clicked()
    // Reached by Tab, pressed by Space or Return.
    activeFocusOnTab: enabled
    Keys.onPressed: function(event) {
        if (!KeyPress.presses(event)) return
        event.accepted = true
        if (root.enabled) root.clicked()
    }

    Rectangle {
        objectName: "square_icon_fill"
        anchors.fill: parent
        radius: root.corner_radius
        color: touch.containsMouse && root.enabled ? root.hover_color : "transparent"
    }
    Icon {
        x: (root.size - root.icon_size) / 2
        y: x
        opacity: root.faded_when_disabled && !root.enabled ? 0.35 : 1
        source: root.icon
        size: root.icon_size
        tint: root.active ? Palette.colors.warning : root.icon_color
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: root.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
    // The ring exists only while the button holds the keyboard.
    property Item focus_ring: null
    onActiveFocusChanged: KeyPress.follow_focus(root, ring_component)
    Component {
        id: ring_component
        FocusRing { corner_radius: root.corner_radius }
    }
}
