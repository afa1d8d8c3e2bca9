// A collapsed message of the conversation: its summary line (who wrote it,
// when, and the start of its text in the box it unfolds). Each activation
// asks the reader to expand the message; the row that comes back decides
// which form the message takes, so the card keeps no expanded state.
import QtQuick
import Kelvaran.Globals as K

CollapsedMessageRow {
    id: root
    objectName: "reader_compact"
    property var entry

    title: entry ? entry.card_title : ""
    meta: entry ? entry.card_meta : ""
    detail: entry ? entry.card_detail : ""
    onToggled: K.Reader.toggle_entry_expanded(root.entry.index)
}
