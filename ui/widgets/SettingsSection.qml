// The caption over a block of settings: bold, spaced, muted letters with
// 8 px under them, or nothing at all without a title: the caption exists
// only while there is a title.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property string title: ""
    property alias caption: root.title

    implicitHeight: caption_slot.item ? caption_slot.item.implicitHeight + 8 : 0
    implicitWidth: caption_slot.item ? caption_slot.item.implicitWidth : 0

    Loader {
        id: caption_slot
        objectName: "section_caption_slot"
        x: 4
        width: root.width
        active: root.title !== ""
        sourceComponent: Text {
            width: caption_slot.width
            text: root.title
            textFormat: Text.PlainText
            font.pointSize: 11.5 * 0.75
            font.weight: 700
            font.letterSpacing: 0.8
            color: Palette.colors.text_muted
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
