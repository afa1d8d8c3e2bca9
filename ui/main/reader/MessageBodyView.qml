// The body of one message: its page (or plain text) with the dark-theme
// link, and for a mailing-list digest its messages one by one, with the
// reactions it received 12 px under it; the 12 px stay when there are
// none, so the parts below keep their place when a first reaction comes.
// While the pointer is over the body of a message that takes reactions,
// the six quick reactions show over its top right corner, and the reader
// is told which message the pointer is over.
import QtQuick
import Kelvaran.Globals as K

Item {
    id: root
    objectName: "reader_body_area"
    property var message
    // The list the conversation scrolls in.
    property Flickable view
    // A mailing-list digest shows its messages one by one.
    readonly property bool is_digest: message && message.digest ? message.digest.is_digest === true : false
    readonly property bool can_react: !!message && message.can_react === true
    readonly property int message_index: message ? message.index : -1

    // The pointer is over the body, its reactions, or the quick reactions
    // reaching above it.
    property bool bar_hovered: false
    readonly property bool hovered: area_hover.hovered || bar_hovered
    HoverHandler {
        id: area_hover
        objectName: "reader_body_hover"
    }

    // The reader knows which message the pointer is over; leaving gives
    // the place back only when no other message took it meanwhile.
    property int claimed: -1
    function release() {
        if (claimed >= 0 && K.Reader.hovered_message === claimed) K.Reader.hovered_message = -1
        claimed = -1
    }
    onHoveredChanged: {
        if (!can_react) return
        if (hovered) {
            claimed = message_index
            K.Reader.hovered_message = claimed
        } else {
            release()
        }
    }
    Component.onDestruction: release()

    readonly property real body_height: body.implicitHeight
    readonly property real stack_height: body_height
                                         + (digest.item ? (body_height > 0 ? 4 : 0) + digest.item.implicitHeight : 0)
    implicitHeight: stack_height + 12 + reactions_row.height
    height: implicitHeight

    // The page, its dark-theme link or the plain text. It tells the reader
    // its width and the band of the page on screen; for a digest it takes
    // room only while a page of it is painted.
    MessageBody {
        id: body
        width: parent.width
        height: implicitHeight
        entry: root.message
        view: root.view
        in_digest: root.is_digest
    }
    Loader {
        id: digest
        active: root.is_digest
        y: root.body_height > 0 ? root.body_height + 4 : 0
        width: parent.width
        sourceComponent: DigestView {
            width: root.width
            digest: root.message.digest
            message_index: root.message.index
            view: root.view
        }
    }
    ReactionsRow {
        id: reactions_row
        objectName: "reactions_row"
        y: root.stack_height + 12
        width: parent.width
        // No empty list for assistive technology to announce.
        visible: count > 0
        Accessible.ignored: count === 0
        reactions: root.message && root.message.reactions ? root.message.reactions : []
    }
    // The quick reactions, ending 8 px before the right edge and reaching
    // 20 px above the body; a pick goes out for this message. They give way
    // while the card has its own reactions open for the message (it raises
    // the entry meanwhile): one row of reactions per message at a time.
    Loader {
        id: quick_bar
        active: root.can_react && root.hovered && K.Reader.highlighted_entry !== root.message_index
        x: root.width - 244
        y: -20
        sourceComponent: ReactionPicker {
            objectName: "quick_reaction_bar"
            HoverHandler { onHoveredChanged: root.bar_hovered = hovered }
            Component.onDestruction: root.bar_hovered = false
            onReact: (emoji) => K.Reader.message_react(root.message_index, emoji)
        }
    }
}
