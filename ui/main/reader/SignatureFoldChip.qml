// The plain pill that folds and unfolds the signature of a painted page.
// It reads what a press would do ("Show signature", "Hide signature") and
// names what it folds, "Signature", to assistive technology.
import QtQuick
import Kelvaran.Globals as K

FoldChip {
    id: root
    objectName: "reader_signature_fold"
    property var entry

    text: entry.signature_shown ? K.Reader.hide_signature_label : K.Reader.show_signature_label
    accessible_label: K.Reader.signature_label
    onClicked: K.Reader.toggle_signature(entry.index)
}
