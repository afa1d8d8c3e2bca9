// The six reactions over one message card, while the card has it open and
// the message takes reactions: the 236-px pill ends 8 px before the card's
// right edge and starts 20 px above its top. Every pick goes to the reader
// for that message; the card decides when the picker closes.
import QtQuick
import Kelvaran.Globals as K

Item {
    id: root
    objectName: "card_reaction_picker"
    property var entry
    property bool picker_open: false
    property real card_width: 0
    readonly property bool shown: !!entry && entry.can_react === true && picker_open
    signal reacted(string emoji)
    signal dismissed()

    width: 0
    height: 0

    Loader {
        id: slot
        active: root.shown
        x: root.card_width - 236 - 8
        y: -20
        sourceComponent: ReactionPicker {
            objectName: "card_reaction_pill"
            focus: true
            Keys.onEscapePressed: root.dismissed()
            Component.onCompleted: forceActiveFocus()
            onReact: (emoji) => {
                K.Reader.react_to_message(root.entry.index, emoji)
                root.reacted(emoji)
            }
        }
    }
    // A press anywhere else in the window closes it, and still reaches
    // what lies under it.
    Loader {
        id: catcher
        active: root.shown && !!root.Window.window
        parent: catcher.active ? root.Window.window.contentItem : root
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        z: 1000
        sourceComponent: MouseArea {
            acceptedButtons: Qt.AllButtons
            onPressed: (mouse) => {
                mouse.accepted = false
                const pill = slot.item
                if (!pill) return
                const at = mapToItem(pill, mouse.x, mouse.y)
                // Closed once the press went on: this area goes with the reactions.
                if (at.x < 0 || at.y < 0 || at.x >= pill.width || at.y >= pill.height) Qt.callLater(root.dismissed)
            }
        }
    }
}
