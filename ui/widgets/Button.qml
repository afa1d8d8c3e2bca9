// Push button of the account screens: primary (kind 0, accent fill) or flat
// (kind 1). A disabled button looks grey and ignores clicks and presses.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property string text: ""
    property int kind: 0
    signal clicked()

    readonly property bool primary: kind === 0
    implicitWidth: label.implicitWidth + 24
    implicitHeight: 32
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (enabled) root.clicked()

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: !root.enabled ? Palette.colors.button_disabled
               : root.primary ? (touch.containsMouse ? Palette.colors.accent_hover : Palette.colors.accent_fixed)
               : touch.containsMouse ? Palette.colors.hover_background : "transparent"
    }
    Text {
        id: label
        textFormat: Text.PlainText
        text: root.text
        x: 12
        width: Math.max(0, root.width - 24)
        height: root.height
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignHCenter
        font.pointSize: 13 * 0.75
        font.weight: Font.DemiBold
        color: !root.enabled ? Palette.colors.button_disabled_text
               : root.primary ? Palette.colors.on_accent : Palette.colors.text_primary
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
}
