// An automatic reply of the conversation as one line: who answered and
// until when they are away (`summary`, in italics), the reply's date as the
// entry gives it (`summary_extra`); a click unfolds the reply's text (`detail`) under it
// and reports the new state through `toggled`.
import QtQuick

ExpandableInfoRow {
    id: root
    objectName: "reader_auto_reply"
    property string summary: ""
    property string summary_extra: ""
    property string detail: ""
    primary_text: summary
    primary_italic: true
    secondary_text: summary_extra
    detail_text: detail
    signal toggled(bool expanded)
    onExpanded_changed: function(value) { root.toggled(value) }
}
