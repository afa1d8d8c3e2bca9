// The tall button of the account area: 48 px, corners of 12, one centred
// label; filled in the accent colour with a white label when primary,
// otherwise on the neutral fill. Faded to 55 % and inert while
// disabled; its width comes from the parent.
import Kelvaran.Globals
import QtQuick
import "KeyPress.js" as KeyPress

Item {
    id: root
    property string text: ""
    property bool primary: false
    readonly property bool hovered: touch.containsMouse && root.enabled
    signal clicked()

    implicitWidth: label.implicitWidth
    implicitHeight: 48
    height: 48
    opacity: enabled ? 1 : 0.55
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (root.enabled) root.clicked()

    Rectangle {
        objectName: "large_button_background"
        anchors.fill: parent
        radius: 12
        color: root.primary ? (root.hovered ? Palette.colors.accent_hover : Palette.colors.accent_fixed)
                            : (root.hovered ? Palette.colors.button_neutral_hover : Palette.colors.subtle_background)
    }
    Text {
        id: label
        x: Math.round((root.width - implicitWidth) / 2)
        y: Math.round((48 - implicitHeight) / 2)
        text: root.text
        textFormat: Text.PlainText
        font: Fonts.font("Nunito", 14.5, 600)
        color: root.primary ? Palette.colors.on_accent : Palette.colors.text_primary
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
        FocusRing { corner_radius: 12 }
    }
}
