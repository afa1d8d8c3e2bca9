// One colour of the label palette: a 20 px dot in a 32 px button, ringed in
// the accent colour while it is the label's colour.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property string colour_text: ""
    property bool current: false
    // A text that is none of the first seven swatches shows the eighth.
    readonly property var known: [0, 1, 2, 3, 4, 5, 6].map((i) => String(Palette.colors["label_swatch_" + i]))
    signal clicked()

    objectName: "swatch_" + colour_text
    width: 32
    height: 32
    implicitWidth: 32
    implicitHeight: 32
    Accessible.role: Accessible.Button
    Accessible.name: colour_text

    Rectangle {
        objectName: "swatch_ring"
        anchors.fill: parent
        radius: 16
        color: "transparent"
        border.width: root.current ? 2 : 0
        border.color: Palette.colors.accent_fixed
    }
    Rectangle {
        objectName: "swatch_dot"
        x: 6
        y: 6
        width: 20
        height: 20
        radius: 10
        color: root.known.indexOf(root.colour_text) >= 0 ? root.colour_text : Palette.colors.label_swatch_7
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
