// The package card's rounded text button, 36 px high with 14 px on each
// side of its label: accent-filled (primary) or neutral. While `busy` it
// is dimmed and ignores clicks and accessibility presses.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Rectangle {
    id: root
    property string label: ""
    property bool primary: false
    property bool busy: false
    signal clicked()

    readonly property bool hovered: touch.containsMouse
    width: caption.implicitWidth + 28
    height: 36
    radius: 12
    opacity: busy ? 0.6 : 1
    color: primary ? (hovered ? Palette.colors.accent_hover : Palette.colors.accent_fixed)
                   : (hovered ? Palette.colors.button_neutral_hover : Palette.colors.subtle_background)
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: if (!root.busy) root.clicked()

    Text {
        id: caption
        x: 14
        height: parent.height
        verticalAlignment: Text.AlignVCenter
        text: root.label
        textFormat: Text.PlainText
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: root.primary ? Palette.colors.on_accent : Palette.colors.text_primary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        enabled: !root.busy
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
        if (!root.busy) root.clicked()
    }
    Loader {
        anchors.fill: parent
        active: root.activeFocus
        sourceComponent: FocusRing { corner_radius: 12 }
    }
}
