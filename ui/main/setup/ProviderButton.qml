// A full-width button of the provider list: a mark on the left (0 Google,
// 1 Microsoft, 2 the at-sign) and its label.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property int kind: 2
    property string label: ""
    signal clicked()
    height: 44
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: if (enabled) root.clicked()

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: touch.containsMouse && root.enabled ? Palette.colors.hover_background : Palette.colors.surface
        border.width: 1
        border.color: Palette.colors.border_strong
        opacity: root.enabled ? 1 : 0.55
        Text {
            id: mark
            x: 14
            width: 22
            height: parent.height
            textFormat: Text.PlainText
            verticalAlignment: Text.AlignVCenter
            horizontalAlignment: Text.AlignHCenter
            text: root.kind === 0 ? "G" : root.kind === 1 ? "\u25A6" : "@"
            font.pointSize: 16 * 0.75
            font.weight: Font.Bold
            color: root.kind === 2 ? Palette.colors.text_secondary : Palette.colors.accent
            Accessible.ignored: true
        }
        Text {
            x: 46
            width: parent.width - 60
            height: parent.height
            textFormat: Text.PlainText
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            text: root.label
            font.pointSize: 14 * 0.75
            font.weight: Font.DemiBold
            color: Palette.colors.text_primary
            Accessible.ignored: true
        }
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        enabled: root.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
