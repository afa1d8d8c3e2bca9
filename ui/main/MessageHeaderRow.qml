// One label and value row of the message window, the shared detail row in
// its narrow header form: the 64 px label on one line at the row's top, 8
// px, the value wrapping over the rest. The window makes it only while the
// value is not empty.
import QtQuick
import Kelvaran.Widgets

DetailRow {
    property string row_label: ""
    property string row_value: ""
    label_at_top: true
    label: row_label
    value: row_value
}
