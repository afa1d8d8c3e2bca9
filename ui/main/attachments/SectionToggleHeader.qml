// The title row of a folding digest section: a chevron (right while folded,
// down while open) and a bold title, 28 px high. The owner decides what a
// click does and supplies the open state.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

Item {
    id: root
    property string text: ""
    property bool open: false
    signal clicked()

    height: 28
    implicitHeight: 28
    implicitWidth: 13 + 6 + label.implicitWidth

    Icon {
        y: 7.5
        source: root.open ? "chevron_down" : "chevron_right"
        size: 13
        tint: K.Palette.colors.text_secondary
    }
    Text {
        id: label
        x: 19
        width: Math.max(0, root.width - 19)
        height: 28
        text: root.text
        textFormat: Text.PlainText
        clip: true
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: K.Palette.colors.text_secondary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
        Accessible.role: Accessible.Button
        Accessible.name: root.text
        Accessible.onPressAction: root.clicked()
    }
}
