// The plain pill that folds and unfolds the signature of a painted page.
// It reads what a press would do ("Show signature", "Hide signature") and
// names what it folds, "Signature", to assistive technology.
import QtQuick
import Kelvaran.Globals as K

FoldChip {
    id: root
    objectName: "reader_signature_fold"
    property var entry
    readonly property int lang: K.Language.language

    text: entry.signature_shown ? K.SharedTexts.hide_signature_label(lang) : K.SharedTexts.show_signature_label(lang)
    accessible_label: K.SharedTexts.folded_signature_label(lang)
    onClicked: K.Reader.toggle_signature(entry.index)
}
