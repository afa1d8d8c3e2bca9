// A flat text button with an optional leading icon, tinted under the
// pointer: the notice toast's Undo. It asks for the label's width plus 12 px
// on each side and the label's line height; the holder makes it at least
// 32 px high.
import Kelvaran.Globals
import QtQuick
import "KeyPress.js" as KeyPress
import QtQuick.Layouts

Item {
    id: root
    property string label: ""
    property string icon: ""
    // The other name of the label.
    property alias text: root.label
    readonly property bool hovered: touch.containsMouse
    signal clicked()

    implicitWidth: 12 + caption.implicitWidth + 12 + (icon !== "" ? 16 + 6 : 0)
    implicitHeight: caption.implicitHeight
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.description: enabled ? "true" : "false"
    Accessible.onPressAction: if (root.enabled) root.clicked()

    Rectangle {
        objectName: "flat_button_background"
        anchors.fill: parent
        radius: 8
        color: touch.containsMouse && root.enabled ? Palette.colors.hover_background : "transparent"
    }
    // The icon and the label, centred when the button is wider than they
    // are; the label is as high as the button, its line centred in it.
    RowLayout {
        id: content
        x: Math.max(12, (root.width - implicitWidth) / 2)
        width: Math.min(implicitWidth, Math.max(0, root.width - 24))
        height: root.height
        spacing: 6
        Loader {
            active: root.icon !== ""
            visible: active
            Layout.alignment: Qt.AlignVCenter
            sourceComponent: Icon {
                source: root.icon
                size: 16
                tint: Palette.colors.text_primary
            }
        }
        Text {
            id: caption
            objectName: "flat_button_label"
            Layout.fillWidth: true
            Layout.fillHeight: true
            verticalAlignment: Text.AlignVCenter
            text: root.label
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.weight: 600
            color: Palette.colors.text_primary
            Accessible.ignored: true
        }
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        enabled: root.enabled
        hoverEnabled: root.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }

    // Reached by Tab, pressed by Space or Return, with the kit's ring while
    // it holds the keyboard; a click leaves the keyboard where it was.
    activeFocusOnTab: enabled
    Keys.onPressed: function(event) {
        if (!KeyPress.presses(event)) return
        event.accepted = true
        if (root.enabled) root.clicked()
    }
    property Item focus_ring: null
    onActiveFocusChanged: KeyPress.follow_focus(root, ring_component)
    Component {
        id: ring_component
        FocusRing { corner_radius: 8 }
    }
}
