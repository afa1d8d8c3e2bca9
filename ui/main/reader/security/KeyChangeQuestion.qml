// The question before a contact's key is replaced, asked on its own over
// the reader for a message whose only security is the key it brings
// (nothing signed, nothing encrypted: no details to sit on). The record is
// the reader's security details with its question pending; Escape answers
// no, as the dimmed area and Cancel do.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

ModalScope {
    id: root
    objectName: "key_change_question"
    // Holds the keyboard while it asks; Tab goes round its answers.
    holds_keys: false
    onEscape_pressed: root.answer(false)
    readonly property var details: Reader.security_details

    function answer(accept) { Reader.answer_key_change(details.entry_index, accept) }

    KeyChangeConfirmDialog {
        anchors.fill: parent
        onAnswered: function(accept) { root.answer(accept) }
    }
}
