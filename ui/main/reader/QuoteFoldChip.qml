// The filled pill that folds and unfolds the quoted text of a painted page.
// It always shows three dots; what a press would do is said to assistive
// technology.
import QtQuick
import Kelvaran.Globals as K

FoldChip {
    id: root
    objectName: "reader_quote_fold"
    property var entry
    readonly property int lang: K.Language.language

    filled: true
    text: "\u00b7\u00b7\u00b7"
    accessible_label: entry.quoted_text_shown ? K.SharedTexts.hide_quoted_text_label(lang)
                                              : K.SharedTexts.show_quoted_text_label(lang)
    onClicked: K.Reader.toggle_quotes(entry.index)
}
