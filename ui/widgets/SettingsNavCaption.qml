// A category caption of the settings navigation: 12 px, bold, spaced
// letters in the sidebar's muted colour.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property string heading: ""
    // The other name of the caption's text.
    property alias text: root.heading

    // As large as its text; the navigation gives it its row.
    implicitWidth: caption.implicitWidth
    implicitHeight: caption.implicitHeight
    Text {
        id: caption
        objectName: "nav_heading_text"
        anchors.fill: parent
        text: root.heading
        textFormat: Text.PlainText
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        font.pixelSize: 12
        font.weight: 700
        font.letterSpacing: 0.7
        color: Palette.colors.navigation_icon
        Accessible.role: Accessible.StaticText
        Accessible.name: root.heading
    }
}
