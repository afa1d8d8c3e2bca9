// Red push button for an action that destroys something.
import Kelvaran.Globals
import QtQuick
import "KeyPress.js" as KeyPress

Item {
    id: root
    property string text: ""
    signal clicked()

    implicitWidth: label.implicitWidth + 24
    implicitHeight: 32
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (enabled) root.clicked()
    // Reached by Tab, pressed by Space or Return.
    activeFocusOnTab: enabled
    Keys.onPressed: function(event) {
        if (!KeyPress.presses(event)) return
        event.accepted = true
        if (root.enabled) root.clicked()
    }

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: !root.enabled ? Palette.colors.button_disabled
               : touch.containsMouse ? Palette.colors.danger_button_hover : Palette.colors.danger_button
    }
    Text {
        id: label
        textFormat: Text.PlainText
        text: root.text
        x: 12
        width: Math.max(0, root.width - 24)
        height: root.height
        verticalAlignment: Text.AlignVCenter
        font.pointSize: 13 * 0.75
        font.weight: Font.DemiBold
        color: Palette.colors.on_accent
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        enabled: root.enabled
        hoverEnabled: root.enabled
        cursorShape: root.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.clicked()
    }
    // The ring exists only while the button holds the keyboard.
    property Item focus_ring: null
    onActiveFocusChanged: KeyPress.follow_focus(root, ring_component)
    Component {
        id: ring_component
        FocusRing { corner_radius: 8 }
    }
}
