// What a message card offers for reacting: the round button on its top
// edge while the pointer is over the card, and the reactions that button
// opens over the card. The open state is the card's; a pick, Escape or a
// press elsewhere closes the reactions.
import QtQuick
import Kelvaran.Globals as K

Item {
    id: root
    objectName: "card_reactions"
    property var entry
    property bool card_hovered: false
    property bool picker_open: false
    readonly property bool can_react: !!entry && entry.can_react === true

    // Nothing stays open for a message that no longer takes reactions.
    onCan_reactChanged: if (!can_react) picker_open = false

    // While open the reactions reach over the entries around the card: the
    // reader draws this entry above them. Closing gives the place back only
    // when no other entry took it meanwhile.
    property int raised_index: -1
    function give_back() {
        if (raised_index >= 0 && K.Reader.highlighted_entry === raised_index) K.Reader.highlighted_entry = -1
        raised_index = -1
    }
    onPicker_openChanged: {
        if (picker_open && entry && entry.index >= 0) {
            raised_index = entry.index
            K.Reader.highlighted_entry = raised_index
        } else if (!picker_open) {
            give_back()
        }
    }
    Component.onDestruction: give_back()

    // The button reaches above the card: over its upper half the pointer
    // has left the card but not the button.
    property bool button_hovered: false
    Loader {
        active: root.can_react && !root.picker_open && (root.card_hovered || root.button_hovered)
        x: root.width - 48
        y: -16
        sourceComponent: CardReactButton {
            onHoveredChanged: root.button_hovered = hovered
            Component.onDestruction: root.button_hovered = false
            onClicked: root.picker_open = true
        }
    }
    CardReactionPicker {
        entry: root.entry
        picker_open: root.picker_open
        card_width: root.width
        onReacted: root.picker_open = false
        onDismissed: root.picker_open = false
    }
}
