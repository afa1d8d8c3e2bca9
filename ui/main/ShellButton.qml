// A filled button with an optional icon before its label.
import QtQuick
import Kelvaran.Globals as K

Rectangle {
    id: button
    property string icon_name: ""
    property string label: ""
    property bool primary: true
    signal clicked()
    readonly property real preferred_width: label_text.implicitWidth + 32 + (icon_name !== "" ? 26 : 0)
    readonly property real minimum_width: 96
    height: 36
    width: preferred_width
    radius: 8
    color: primary ? (area.containsMouse ? Qt.darker(K.Palette.colors.accent, 1.1) : K.Palette.colors.accent)
                   : (area.containsMouse ? K.Palette.colors.hover_background : K.Palette.colors.surface)
    border.width: primary ? 0 : 1
    border.color: K.Palette.colors.border_strong
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: button.clicked()

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8
        ShellIcon {
            visible: button.icon_name !== ""
            anchors.verticalCenter: parent.verticalCenter
            name: button.icon_name
            size: 18
            tint: button.primary ? K.Palette.colors.on_accent : K.Palette.colors.text_primary
        }
        Text {
            id: label_text
            anchors.verticalCenter: parent.verticalCenter
            text: button.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            width: Math.min(implicitWidth, Math.max(0, button.width - 32 - (button.icon_name !== "" ? 26 : 0)))
            font.pixelSize: 14
            font.weight: 600
            color: button.primary ? K.Palette.colors.on_accent : K.Palette.colors.text_primary
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
