// One answer group of an invitation: its glyph in the group's colour and
// the count text.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

Row {
    id: root
    property int status: 3
    property string text: ""
    spacing: 4
    readonly property color tone: status === 0 ? K.Palette.colors.answer_accepted
                                : status === 1 ? K.Palette.colors.answer_tentative
                                : status === 2 ? K.Palette.colors.answer_declined : K.Palette.colors.text_muted
    Icon {
        anchors.verticalCenter: parent.verticalCenter
        source: root.status === 0 ? "check" : root.status === 1 ? "help_circle" : root.status === 2 ? "close" : "clock"
        size: 13
        tint: root.tone
        Accessible.ignored: true
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: root.text
        textFormat: Text.PlainText
        font.pointSize: 12.5 * 0.75
        color: K.Palette.colors.text_secondary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
