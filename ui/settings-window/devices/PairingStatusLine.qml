// One quiet waiting line of the pairing steps: a still 14 px open-circle
// icon at the start, 8 px of gap and a short muted text, elided at the end,
// on a 22 px line.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    property string text: ""
    // The other name of the line's text.
    property alias label: root.text

    implicitWidth: 14 + 8 + text.implicitWidth
    implicitHeight: 22
    height: 22

    Icon {
        objectName: "busy_line_icon"
        x: 0
        y: (22 - size) / 2
        size: 14
        source: "spinner"
        tint: Palette.colors.text_muted
        Accessible.ignored: true
    }
    Text {
        id: text
        objectName: "busy_line_text"
        x: 22
        width: Math.max(0, root.width - 22)
        height: 22
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        text: root.text
        textFormat: Text.PlainText
        font: Fonts.font("Nunito", 13, 400)
        color: Palette.colors.text_muted
        Accessible.role: Accessible.StaticText
        Accessible.name: root.text
    }
}
