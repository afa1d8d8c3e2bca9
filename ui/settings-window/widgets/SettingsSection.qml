// The caption over a block of settings: bold, spaced, muted letters with
// 8 px under them, or nothing at all without a title.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property string title: ""
    // The other name of the caption.
    property alias caption: root.title

    implicitHeight: title !== "" ? caption_text.implicitHeight + 8 : 0
    implicitWidth: title !== "" ? caption_text.implicitWidth : 0

    Text {
        id: caption_text
        x: 4
        width: root.width
        visible: root.title !== ""
        text: root.title
        textFormat: Text.PlainText
        // 11.5 px as a point size at 0.75 pt a pixel.
        font.pointSize: 11.5 * 0.75
        font.weight: 700
        font.letterSpacing: 0.8
        color: Palette.colors.text_muted
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Accessible.ignored: root.title === ""
    }
}
