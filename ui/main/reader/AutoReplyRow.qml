// An automatic reply of the conversation as one line: who answered and
// until when they are away. A press unfolds the reply's text under it (the
// reader loads it the first time).
import QtQuick
import Kelvaran.Globals as K

ExpandableInfoRow {
    id: root
    objectName: "reader_auto_reply"
    property var entry
    primary_text: entry ? entry.auto_reply_summary : ""
    secondary_text: entry ? entry.short_date_text : ""
    detail_text: entry ? entry.auto_reply_text : ""
    onExpanded_changed: K.Reader.toggle_auto_reply(root.entry.index)
}
