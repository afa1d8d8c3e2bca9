// Caption above an option card; its text, and the 8-px gap under it, exist
// only while the text is not empty.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property string text: ""
    implicitWidth: caption_slot.item ? caption_slot.item.implicitWidth : 0
    implicitHeight: caption_slot.item ? caption_slot.height + 8 : 0
    height: implicitHeight
    clip: true
    Loader {
        id: caption_slot
        active: root.text !== ""
        x: 4
        width: root.width
        sourceComponent: Text {
            textFormat: Text.PlainText
            text: root.text
            font.pointSize: 11.5 * 0.75
            font.weight: Font.Bold
            font.letterSpacing: 0.8
            color: Palette.colors.text_muted
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
