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
        y: 6
        width: root.width
        text: root.text
        font.pointSize: 11.5 * 0.75
        font.weight: Font.Bold
        font.letterSpacing: 0.6
        color: Palette.colors.text_muted
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
