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

    Row {
        spacing: 4
        Repeater {
            model: root.reactions
            ReactionChip {
                required property var modelData
                reaction: modelData
                compact: root.compact
            }
        }
    }
}
