// The reactions a message received, one chip per emoji; the chip the user
// is part of stands out. Nothing to show takes no height.
import QtQuick
import Kelvaran.Globals as K

Item {
    id: root
    property var reactions: []
    property bool compact: false
    readonly property int count: reactions ? reactions.length : 0
    implicitHeight: count === 0 ? 0 : compact ? 22 : 26
    height: implicitHeight
    clip: true
    Accessible.role: Accessible.List
    Accessible.name: K.ReceiptTexts.reactions_label(K.Language.language)

    // One reaction: its text in a rounded, bordered chip, announced by its
    // description.
    component ReactionChip: Rectangle {
        id: chip
        required property var modelData
        objectName: "reaction_chip"
        width: label.implicitWidth + (root.compact ? 12 : 20)
        height: root.compact ? 20 : 26
        radius: root.compact ? 10 : 13
        border.width: 1
        color: modelData.highlighted ? K.Palette.colors.reaction_highlight_background : K.Palette.colors.surface
        border.color: modelData.highlighted ? K.Palette.colors.reaction_highlight_border : K.Palette.colors.border_subtle
        Accessible.role: Accessible.StaticText
        Accessible.name: modelData.description
        Text {
            id: label
            anchors.centerIn: parent
            text: chip.modelData.text
            textFormat: Text.PlainText
            font.pointSize: (root.compact ? 11.5 : 12.5) * 0.75
            color: chip.modelData.highlighted ? K.Palette.colors.reaction_highlight_text : K.Palette.colors.text_secondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    Row {
        spacing: 4
        Repeater {
            model: root.reactions
            ReactionChip {}
        }
    }
}
