// One colour of the label palette: a 20 px dot in a 32 px button, ringed in
// the accent colour while it is the label's colour.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property string colour_text: ""
    property bool current: false
    readonly property var known: ["#2563eb", "#16a34a", "#d97706", "#db2777", "#7c3aed", "#0891b2", "#dc2626"]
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
        border.color: "#1668c9"
    }
    Rectangle {
        objectName: "swatch_dot"
        x: 6
        y: 6
        width: 20
        height: 20
        radius: 10
        color: root.known.indexOf(root.colour_text) >= 0 ? root.colour_text : "#65a30d"
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
