// Outlined 32-px clickable row with an optional small icon and a label.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property string text: ""
    property string icon: ""
    signal clicked()

    implicitWidth: row.implicitWidth
    implicitHeight: 32
    height: 32
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (enabled) root.clicked()

    Rectangle {
        anchors.fill: parent
        radius: 8
        border.width: 1
        border.color: Palette.colors.border_strong
        color: touch.containsMouse ? Palette.colors.hover_background : Palette.colors.surface
    }
    Row {
        id: row
        anchors.horizontalCenter: parent.horizontalCenter
        leftPadding: 12
        rightPadding: 12
        spacing: 6
        height: 32
        // The icon exists only while one is set; without it the label is
        // the row's only cell.
        Loader {
            objectName: "icon_note_icon_slot"
            active: root.icon !== ""
            visible: active
            y: (32 - 15) / 2
            sourceComponent: Icon {
                name: root.icon
                size: 15
                tint: Palette.colors.text_primary
            }
        }
        Text {
            textFormat: Text.PlainText
            text: root.text
            height: 32
            verticalAlignment: Text.AlignVCenter
            font.pointSize: 13.5 * 0.75
            font.weight: Font.DemiBold
            color: Palette.colors.text_primary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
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
}
