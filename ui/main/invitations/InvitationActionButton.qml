// A button of the invitation card's action rows: an optional 14 px line
// icon and a short label in a 32 px bordered box as wide as its content.
// Neutral, accent once selected, or danger (cancelling an event). Dimmed
// and deaf while disabled.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

Item {
    id: root
    enum Variant { Neutral, Selectable, Danger }
    property string label: ""
    property string icon: ""
    property int variant: InvitationActionButton.Neutral
    property bool selected: false
    signal clicked()

    readonly property bool hovered: touch.containsMouse
    readonly property bool filled: variant === InvitationActionButton.Selectable && selected
    readonly property bool danger: variant === InvitationActionButton.Danger
    readonly property color foreground: filled ? K.Palette.colors.on_accent
                                       : danger ? K.Palette.colors.invitation_danger_text
                                       : K.Palette.colors.text_primary
    readonly property bool has_icon: icon !== ""

    implicitWidth: 12 + (has_icon ? 14 + 6 : 0) + caption.implicitWidth + 12
    implicitHeight: 32
    width: implicitWidth
    height: 32
    opacity: enabled ? 1.0 : 0.6
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: if (root.enabled) root.clicked()

    Rectangle {
        anchors.fill: parent
        radius: 8
        border.width: 1
        border.color: root.filled ? K.Palette.colors.accent_fixed
                    : root.danger ? K.Palette.colors.invitation_danger_border : K.Palette.colors.border_strong
        color: root.filled ? K.Palette.colors.accent_fixed
             : !root.hovered ? "transparent"
             : root.danger ? K.Palette.colors.invitation_danger_hover : K.Palette.colors.hover_background
        Accessible.ignored: true
    }
    Loader {
        active: root.has_icon
        visible: active
        x: 12
        y: 9
        sourceComponent: Icon {
            name: root.icon
            size: 14
            tint: root.foreground
            Accessible.ignored: true
        }
    }
    Text {
        id: caption
        x: 12 + (root.has_icon ? 14 + 6 : 0)
        height: 32
        verticalAlignment: Text.AlignVCenter
        text: root.label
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
}
