// Small bold heading that opens a section of an account screen.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property string text: ""
    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight + 6
    clip: true
    Text {
        id: label
        textFormat: Text.PlainText
        // The one cell under the 6-px top padding: all the label's width and
        // the rest of its height.
        y: 6
        width: root.width
        height: Math.max(0, root.height - 6)
        text: root.text
        font.pointSize: 11.5 * 0.75
        font.weight: Font.Bold
        font.letterSpacing: 0.6
        color: Palette.colors.text_muted
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
