// A small bordered text button of the remote-content banner: 28 px high,
// its label with 10 px on each side, a lighter fill while hovered.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property string label: ""
    signal clicked()

    implicitWidth: caption.implicitWidth + 20
    implicitHeight: 28

    Rectangle {
        anchors.fill: parent
        radius: 8
        border.width: 1
        border.color: Palette.colors.border_strong
        color: touch.containsMouse ? Palette.colors.hover_background : Palette.colors.surface
    }
    Text {
        id: caption
        x: (root.width - width) / 2
        anchors.verticalCenter: parent.verticalCenter
        text: root.label
        textFormat: Text.PlainText
        font.pointSize: 12.5 * 0.75
        font.weight: Font.Bold
        color: Palette.colors.text_primary
        Accessible.role: Accessible.StaticText
        Accessible.name: root.label
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
        Accessible.role: Accessible.Button
        Accessible.name: root.label
        Accessible.onPressAction: root.clicked()
    }
}
