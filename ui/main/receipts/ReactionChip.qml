// One reaction under a message: its label in a small rounded pill, in the
// accent colours when it is the user's own. The second text carried with
// it (`detail`) names who reacted for assistive technology only.
import QtQuick
import Kelvaran.Globals as K

Rectangle {
    id: chip
    objectName: "reaction_chip"
    property var reaction: ({})
    property bool compact: false
    readonly property bool mine: reaction.mine === true

    width: label.implicitWidth + (compact ? 12 : 20)
    height: compact ? 20 : 26
    radius: compact ? 10 : 13
    border.width: 1
    color: mine ? K.Palette.colors.reaction_highlight_background : K.Palette.colors.surface
    border.color: mine ? K.Palette.colors.reaction_highlight_border : K.Palette.colors.border_subtle
    Accessible.role: Accessible.StaticText
    Accessible.name: reaction.detail || ""
    Text {
        id: label
        anchors.centerIn: parent
        text: chip.reaction.label || ""
        textFormat: Text.PlainText
        font.pointSize: (chip.compact ? 11.5 : 12.5) * 0.75
        color: chip.mine ? K.Palette.colors.reaction_highlight_text : K.Palette.colors.text_secondary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
