// The package card's line while an operation on its package runs: a still
// open-circle arc and what is being done.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Row {
    objectName: "package_progress_line"
    property string busy_label: ""
    spacing: 8
    Icon {
        anchors.verticalCenter: parent.verticalCenter
        source: "spinner"
        size: 14
        tint: Palette.colors.text_muted
        Accessible.ignored: true
    }
    Text {
        text: parent.busy_label
        textFormat: Text.PlainText
        font.pixelSize: 13
        color: Palette.colors.text_muted
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
