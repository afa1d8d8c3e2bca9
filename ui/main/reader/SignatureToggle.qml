// The plain pill that folds and unfolds the signature of a painted page.
// It always reads "Signature"; what a press would do is said to assistive
// technology.
import QtQuick
import Kelvaran.Globals as K

FoldPill {
    id: root
    objectName: "reader_signature_fold"
    property var entry
    readonly property int lang: K.Language.language

    text: K.SharedTexts.folded_signature_label(lang)
    accessible_label: entry.signature_shown ? K.SharedTexts.hide_signature_label(lang)
                                            : K.SharedTexts.show_signature_label(lang)
    onClicked: K.Reader.toggle_signature(entry.index)
}
