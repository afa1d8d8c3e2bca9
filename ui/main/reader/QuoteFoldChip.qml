// The filled pill that folds and unfolds the quoted text of a painted page.
// It always shows three dots; what a press would do is said to assistive
// technology.
import QtQuick
import Kelvaran.Globals as K

FoldChip {
    id: root
    objectName: "reader_quote_fold"
    property var entry

    filled: true
    text: "\u00b7\u00b7\u00b7"
    accessible_label: entry.quoted_text_shown ? K.Reader.hide_quote_label : K.Reader.show_quote_label
    onClicked: K.Reader.toggle_quotes(entry.index)
}
