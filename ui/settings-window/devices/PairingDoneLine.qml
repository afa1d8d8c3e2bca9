// The green closing line of a device flow: a check mark beside a sentence
// that wraps; the line is 4 px taller than its text (an empty sentence
// measures nothing, leaving the check mark beside a 4 px text).
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    property string text: ""
    // The other name of the sentence.
    property alias label: root.text

    implicitWidth: 15 + 8 + text.implicitWidth
    implicitHeight: Math.max(15, text.height)

    Icon {
        x: 0
        y: 2
        size: 15
        source: "check"
        tint: Palette.colors.success_text
        Accessible.ignored: true
    }
    Text {
        id: text
        objectName: "success_line_text"
        x: 23
        width: Math.max(0, root.width - 23)
        height: (root.text !== "" ? implicitHeight : 0) + 4
        wrapMode: Text.WordWrap
        text: root.text
        textFormat: Text.PlainText
        font: Fonts.font("Nunito", 13.5, 400)
        color: Palette.colors.success_text
        Accessible.role: Accessible.StaticText
        Accessible.name: root.text
    }
}
