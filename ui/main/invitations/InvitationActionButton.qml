// A button of the invitation card's action rows: an optional 14 px line
// icon and a short label in a 32 px bordered box as wide as its content.
// Neutral; filled with the accent once `selected` (it then stands for the
// current choice and ignores hover); red while `destructive` (cancelling an
// event). The owner dims it and turns it deaf from one flag of its own.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

Item {
    id: root
    property string text: ""
    property string icon: ""
    property bool selected: false
    property bool destructive: false
    property bool dimmed: false
    signal clicked()

    readonly property bool hovered: touch.containsMouse
    readonly property bool filled: selected && !destructive
    readonly property color foreground: filled ? K.Palette.colors.on_accent
                                       : destructive ? K.Palette.colors.invitation_danger_text
                                       : K.Palette.colors.text_primary
    readonly property bool has_icon: icon !== ""

    implicitWidth: 12 + (has_icon ? 14 + 6 : 0) + caption.implicitWidth + 12
    implicitHeight: 32
    width: implicitWidth
    height: 32
    opacity: dimmed ? 0.6 : 1.0
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (root.enabled) root.clicked()

    Rectangle {
        objectName: "invitation_button_background"
        anchors.fill: parent
        radius: 8
        border.width: 1
        border.color: root.filled ? K.Palette.colors.accent_fixed
                    : root.destructive ? K.Palette.colors.invitation_danger_border : K.Palette.colors.border_strong
        color: root.filled ? K.Palette.colors.accent_fixed
             : !root.hovered ? "transparent"
             : root.destructive ? K.Palette.colors.invitation_danger_hover : K.Palette.colors.hover_background
        Accessible.ignored: true
    }
    Loader {
        active: root.has_icon
        visible: active
        x: 12
        y: 9
        sourceComponent: Icon {
            source: root.icon
            size: 14
            tint: root.foreground
            Accessible.ignored: true
        }
    }
    Text {
        id: caption
        objectName: "invitation_button_label"
        x: 12 + (root.has_icon ? 14 + 6 : 0)
        height: 32
        verticalAlignment: Text.AlignVCenter
        text: root.text
        textFormat: Text.PlainText
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: root.foreground
        Accessible.role: Accessible.StaticText
        Accessible.name: text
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
    Loader {
        anchors.fill: parent
        active: root.activeFocus
        sourceComponent: FocusRing { corner_radius: 8 }
    }
}
