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
    // A layout sees the column's size: its widest line, the icon's 22 at
    // least, and its rows, each with 12 of padding on both sides.
    implicitWidth: Math.max(22, title_line.implicitWidth, second_slot.item ? second_slot.item.implicitWidth : 0) + 24
    implicitHeight: column.implicitHeight + 24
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
        id: column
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
                source: "upload"
                tint: root.active ? Palette.colors.accent : Palette.colors.text_muted
                Accessible.ignored: true
            }
        }
        Text {
            id: title_line
            textFormat: Text.PlainText
            width: parent.width
            text: root.title
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pointSize: 13.5 * 0.75
            font.weight: Font.DemiBold
            color: Palette.colors.text_primary
            Accessible.role: Accessible.StaticText
            Accessible.name: root.title
        }
        // The second line exists only while there is one to show.
        // It keeps its own width, centred, cut to the column's: the card's
        // reported width reads that width.
        Loader {
            id: second_slot
            active: root.subtitle !== ""
            visible: active
            x: (column.width - width) / 2
            sourceComponent: Text {
                textFormat: Text.PlainText
                width: Math.min(implicitWidth, column.width)
                text: root.subtitle
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pointSize: 12 * 0.75
                color: Palette.colors.text_muted
                Accessible.role: Accessible.StaticText
                Accessible.name: root.subtitle
            }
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
