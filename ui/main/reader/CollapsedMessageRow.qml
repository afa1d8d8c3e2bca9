// A clickable one-line summary of a message: its title and meta on a 28-px
// line behind a chevron and an envelope, highlighted under the pointer.
// Each activation flips `open` (the chevron turns, the detail shows in a
// box under the line) and reports the new state through `toggled`.
import QtQuick

ExpandableInfoRow {
    id: root
    objectName: "collapsed_message_row"
    property string title: ""
    property string meta: ""
    property string detail: ""
    readonly property bool open: expanded
    signal toggled(bool open)

    icon: "mail"
    primary_text: title
    secondary_text: meta
    detail_text: detail
    onExpanded_changed: root.toggled(root.expanded)
}
