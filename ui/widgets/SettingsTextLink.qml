// A line of accent-coloured text that acts as a link ("No account? Sign
// up"): 22 px high, as wide as its text unless its parent says otherwise.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property string text: ""
    signal clicked()

    implicitWidth: label.implicitWidth
    implicitHeight: 22
    Accessible.role: Accessible.Link
    Accessible.name: text
    Accessible.onPressAction: root.clicked()

    Text {
        id: label
        anchors.centerIn: parent
        text: root.text
        textFormat: Text.PlainText
        font.pixelSize: 13
        font.weight: 600
        color: Palette.colors.accent
        Accessible.ignored: true
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
