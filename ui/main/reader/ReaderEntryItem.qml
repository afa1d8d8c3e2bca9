// One row of the reader's list in exactly one of its forms: the bar of
// folded messages, an automatic reply's line, a collapsed message, the
// message shown alone, or an expanded message of the conversation. The
// form follows the row; a row replaced with another form gets a new item.
import QtQuick
import Kelvaran.Globals as K

Item {
    id: root
    objectName: "reader_entry"
    property var entry
    property Flickable view
    readonly property int form: !entry ? -1
                                : entry.hidden_count > 0 ? 0
                                : entry.collapsed_auto_reply ? 1
                                : entry.collapsed ? 2
                                : entry.unframed ? 3 : 4

    implicitHeight: loader.item ? loader.item.implicitHeight : 0
    // The limits across that the form shown asks for (an expanded card's
    // column); the other forms take any width.
    readonly property real minimum_width: loader.item && loader.item.minimum_width !== undefined ? loader.item.minimum_width : 0
    readonly property real maximum_width: loader.item && loader.item.maximum_width !== undefined ? loader.item.maximum_width : Infinity
    // The entry the reader sets off (its reactions, opened over the card,
    // reach above it over the row before) is drawn above the others. The
    // bar of folded messages has no index of its own.
    readonly property bool highlighted: !!entry && entry.index >= 0 && K.Reader.highlighted_entry === entry.index
    z: highlighted ? 10 : 0
    // 10 px on the entry the reader is on (the opened message), 0 on the
    // others; entries sharing that key all take it.
    readonly property real current_entry_length: !!entry && K.Reader.current_entry_key === entry.index ? 10 : 0

    Loader {
        id: loader
        width: root.width
        sourceComponent: root.form >= 0 ? [bar, auto_reply, compact, unframed, expanded][root.form] : null
    }
    Component {
        id: bar
        CollapsedMessagesBar { entry: root.entry }
    }
    Component {
        id: auto_reply
        // The reader loads the reply's text the first time it unfolds.
        AutoReplyLine {
            summary: root.entry ? root.entry.auto_reply_summary : ""
            summary_extra: root.entry ? root.entry.aside_text : ""
            detail: root.entry ? root.entry.auto_reply_text : ""
            onToggled: K.Reader.toggle_auto_reply(root.entry.index)
        }
    }
    // A collapsed message keeps the reactions it received in sight under
    // its line, in the small form; none take no room.
    Component {
        id: compact
        Column {
            CompactMessageCard {
                width: parent.width
                entry: root.entry
            }
            ReactionsRow {
                objectName: "reader_compact_reactions"
                width: parent.width
                compact: true
                visible: count > 0
                Accessible.ignored: count === 0
                reactions: root.entry && root.entry.reactions ? root.entry.reactions : []
            }
        }
    }
    Component {
        id: unframed
        UnframedMessage { entry: root.entry; view: root.view }
    }
    Component {
        id: expanded
        ConversationEntry { entry: root.entry; view: root.view }
    }
}
