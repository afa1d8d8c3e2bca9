// The pills under a painted page that has quoted text or a signature to
// fold, side by side from the left; an absent one takes no room.
import QtQuick

Row {
    id: root
    objectName: "reader_fold_row"
    property var entry

    spacing: 8
    Loader {
        active: root.entry.has_quoted_text
        visible: active
        sourceComponent: QuoteFoldChip { entry: root.entry }
    }
    Loader {
        active: root.entry.has_signature
        visible: active
        sourceComponent: SignatureFoldChip { entry: root.entry }
    }
}
