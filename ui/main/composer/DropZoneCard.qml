// A bordered card with an upload icon, a bold title and an optional second
// line; the whole card is one button.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    property string title: ""
    property string subtitle: ""
    property bool active: false
    signal clicked()

    readonly property bool hovered: touch.containsMouse
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.onPressAction: root.clicked()

    Rectangle {
        anchors.fill: parent
        radius: 12
        border.width: root.active ? 2 : 1
        border.color: root.active ? Palette.colors.accent_fixed
                      : root.hovered ? Palette.colors.text_muted : Palette.colors.border_strong
        color: root.active ? Palette.colors.selected_background
               : root.hovered ? Palette.colors.hover_background : Palette.colors.subtle_background
    }
    Column {
        x: 12
        y: (root.height - height) / 2
        width: root.width - 24
        spacing: 4
        Item {
            width: parent.width
            height: 22
            Icon {
                x: Math.max(0, root.width - 24 - 22) / 2
                size: 22
                name: "upload"
                tint: root.active ? Palette.colors.accent : Palette.colors.text_muted
                Accessible.ignored: true
            }
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: root.title
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pointSize: 13.5 * 0.75
            font.weight: Font.DemiBold
            color: Palette.colors.text_primary
            Accessible.role: Accessible.StaticText
            Accessible.name: root.title
        }
        Text {
            textFormat: Text.PlainText
            visible: root.subtitle !== ""
            width: parent.width
            text: root.subtitle
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pointSize: 12 * 0.75
            color: Palette.colors.text_muted
            Accessible.role: Accessible.StaticText
            Accessible.name: root.subtitle
            Accessible.ignored: !visible
        }
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
